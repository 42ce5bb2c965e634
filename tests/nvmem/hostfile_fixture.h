#pragma once
// A host-file device "HD" over a fresh temporary directory, on a fresh
// kernel, registry and device manager (each test is its own process).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "kernel/rtk_object.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "support/temp_dir.h"

class HostFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, DmInit());
    ASSERT_EQ(0, DdNtFiLowioInstall(-5));
    ASSERT_EQ(0, DmDeviceInitByDriver("HD", "DdNtFiLowio", deviceParam(base.path().string()).c_str(), &device));
  }

  static std::string deviceParam(const std::string& dir) { return "/DEVICE=\"" + dir + "\" /RESTRICTED_ACCESS=0"; }

  DmStatus open(const std::string& text, DmHandle* handle) { return DmDeviceOpen("HD", text.c_str(), handle); }
  DmHandle mustOpen(const std::string& text) {
    DmHandle handle = 0;
    EXPECT_EQ(0, open(text, &handle)) << text;
    return handle;
  }
  // The driver's own value of an open handle, as copy requests name targets.
  static uintptr_t handleValue(DmHandle handle) {
    uintptr_t value = 0;
    EXPECT_EQ(0, DmDeviceIoControl(handle, FI_IOCTL_HANDLE, nullptr, 0, &value, sizeof value, nullptr));
    return value;
  }
  std::string read(const std::string& name) {
    std::ifstream in(base.path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempDir base{"hostfile"};
  DmHandle device = 0;
};
