#pragma once
// An instance directory for the file services: the process moves into a
// fresh temporary directory holding "SYSTEM/TOC/fscfg.xml", and the disk
// layer and the file classes start there. Each test runs as a process of
// its own, so the process-wide state starts empty every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "nvmem/ficlass.h"
#include "support/temp_dir.h"

namespace fstest {

inline const char* kConfig = R"(<?xml version="1.0"?>
<FILESYSTEMCONFIGURATION>
  <FILECLASSIFICATION>
    <CLASS ID="User" PART="USER" DIR="User" GROUPSALLOWED="yes"/>
    <CLASS ID="UserDeep" PART="USER" DIR="User/Deep"/>
    <CLASS ID="Os" PART="SYSTEM" DIR="SYSTEM"/>
    <CLASS ID="Data0" PART="DATA0" DIR="Data0"/>
    <CLASS ID="Data1" PART="DATA1" DIR="Data1"/>
    <CLASS ID="Addons" PART="SYSTEM" DIR="Addons" GROUPSALLOWED="yes"/>
  </FILECLASSIFICATION>
  <KNOWNFILEGROUPS>
    <GROUP ID="PKI" CLASS="Addons"/>
    <GROUP ID="OpcUa-PubSub" CLASS="User"/>
  </KNOWNFILEGROUPS>
</FILESYSTEMCONFIGURATION>
)";

class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "SYSTEM" / "TOC");
    dir.write("SYSTEM/TOC/fscfg.xml", kConfig);
    std::filesystem::current_path(dir.path());
    RtkKernelInit();
    ASSERT_EQ(fdiskInit(0), 0);
    ASSERT_TRUE(fiClassInit());
  }
  void TearDown() override { std::filesystem::current_path(std::filesystem::temp_directory_path()); }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempDir dir{"ferrant-fs"};
};

}  // namespace fstest
