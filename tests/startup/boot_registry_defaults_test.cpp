// The registry entries the boot writes for the simulator: its defaults go
// only where the configuration named nothing, while the boot's own NV
// devices of the remanent memory and the user RAM replace whatever was
// configured for them.
#include <gtest/gtest.h>

#include <string>

#include "configuration/koreg.h"
#include "hardware/devreg.h"
#include "kernel/rtk_object.h"
#include "startup/roottask/boot_adapt_registry.h"
#include "startup/roottask/boot_sim_defaults.h"

namespace {

std::string text(const std::string& path) {
  char buffer[128] = "";
  uint32_t size = sizeof buffer;
  KORegValueType type = 0;
  if (KORegDirectQueryValue(path.c_str(), &type, buffer, &size) != 0 || type != KOREG_TYPE_STRING) return "<none>";
  return buffer;
}

bool logbookKeyExists(const char* name) {
  KORegHandle logger = 0, key = 0;
  if (KORegOpenKey(KOREG_ROOT, "KOLOGGER", &logger) != 0) return false;
  // The result is kept so that the logger key is closed whether or not the logbook was found.
  bool found = KORegOpenKey(logger, name, &key) == 0;
  if (found) KORegCloseKey(key);
  KORegCloseKey(logger);
  return found;
}

struct NvDevice {
  const char* name;
  std::string driver;
  uint32_t type;
  uint32_t startMode;
  std::string dependsOn;
};

void expectDevice(const NvDevice& d) {
  SCOPED_TRACE(d.name);
  std::string key = std::string("DEVICES/") + d.name;
  EXPECT_EQ(text(key + "/DDriverName"), d.driver);
  EXPECT_EQ(devRegGetDriverType(d.name), d.type);
  EXPECT_EQ(devRegGetStartMode(d.name), d.startMode);
  EXPECT_EQ(text(key + "/DeviceDependence"), d.dependsOn);
}

class BootRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
  }
};

TEST_F(BootRegistryTest, ConfiguredEntriesWinOverTheDefaults) {
  KORegPathHandle keys = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "DEVICES", '/', 0, nullptr, &keys));
  KORegClosePath(keys);
  // Driver, start mode and dependence all differ from what USERROM gets below, so an overwritten
  // SYSROM entry would show.
  ASSERT_EQ(0, devRegAddDevice("SYSROM", "DdxxNvSRAM", 6, 1, "/LEN=4096"));
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "KOLOGGER/KOLOGAPP", '/', 0, nullptr, &keys));
  KORegClosePath(keys);
  bootWriteSimDefaults();
  // A configured device is left whole: not even a missing dependence is filled in.
  expectDevice({"SYSROM", "DdxxNvSRAM", 6, 1, "<none>"});
  expectDevice({"USERROM", "DdNvFile", 6, 2, "RPSHD"});
  // The configuration decides which logbooks exist.
  EXPECT_FALSE(logbookKeyExists("KOLOGSYS"));
  EXPECT_TRUE(logbookKeyExists("KOLOGAPP"));
}

TEST_F(BootRegistryTest, RemanentMemoryAndUserRamBecomeNvFileStorageDevices) {
  KORegPathHandle keys = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "DEVICES", '/', 0, nullptr, &keys));
  KORegClosePath(keys);
  // USERRAM is configured with other values while REMMEM stays absent, so the loop below covers
  // both replacing and creating.
  ASSERT_EQ(0, devRegAddDevice("USERRAM", "DdxxNvSRAM", 6, 1, "/LEN=4096"));
  devRegSetDeviceDependence("USERRAM", "SRAM1");
  bootAdaptRegistry();
  for (const char* name : {"REMMEM", "USERRAM"}) {
    expectDevice({name, "DdNvFile", 6, 2, "RPSHD"});
    // The "x" makes a call that leaves the buffer untouched fail the comparison; the configured
    // "/LEN=4096" must be gone.
    char parameters[64] = "x";
    EXPECT_EQ(0, devRegGetDeviceParam(name, parameters, sizeof parameters));
    EXPECT_STREQ(parameters, "") << name;
  }
}

}  // namespace
