#pragma once
// The device manager on a fresh kernel and registry (each test is its own
// process), with the fake driver installed as "FakeDrv" and the logbook
// entries of ER_write_string captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "fake_driver.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"

struct LogEntry {
  uint32_t error;
  uint32_t type;
  std::string text;
  bool operator==(const LogEntry&) const = default;
};

inline std::vector<LogEntry> loggedEntries;

inline void captureEntry(uint32_t error, uint32_t, uint32_t type, uint32_t, const char* text) {
  loggedEntries.push_back({error, type, text != nullptr ? text : ""});
}

class DmTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, DmInit());
    ER_setWriteHook(captureEntry);
    fake::calls = {};
    loggedEntries.clear();
    ASSERT_EQ(0, DmInstallDDriver("FakeDrv", DM_TYPE_IO, &fake::kFull, &driver));
  }
  void TearDown() override { ER_setWriteHook(nullptr); }

  // The instance of `name` made by the fake driver; its text names it.
  DmHandle initDevice(const std::string& name, const char* driverName = "FakeDrv") {
    DmHandle handle = 0;
    EXPECT_EQ(0, DmDeviceInitByDriver(name.c_str(), driverName, ("/NAME=" + name).c_str(), &handle));
    return handle;
  }

  DmHandle openDevice(const std::string& name, const char* argument) {
    DmHandle handle = 0;
    EXPECT_EQ(0, DmDeviceOpen(name.c_str(), argument, &handle));
    return handle;
  }

  DmHandle driver = 0;
};
