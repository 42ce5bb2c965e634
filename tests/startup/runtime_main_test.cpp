// The entry's failure path, run in this process: it must return 1 before
// the kernel is up or any thread exists, with the boot defaults set from
// the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/rtk_object.h"
#include "startup/boot_defaults.h"
#include "startup/runtime_main.h"
#include "support/test_instance.h"

namespace {

int runEntry(std::vector<std::string> args) {
  args.insert(args.begin(), "ferrant");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runtimeMain(static_cast<int>(args.size()), argv.data());
}

TEST(RuntimeMain, WithoutMappingReturnsOneBeforeAnyThreadOrKernel) {
  testsupport::TestInstance instance("nomap");
  ASSERT_TRUE(hostSetCurrentDirectory(instance.dir()));
  size_t threadsBefore = testsupport::threadNames(hostProcessId()).size();
  EXPECT_EQ(runEntry({}), 1);
  EXPECT_EQ(testsupport::threadNames(hostProcessId()).size(), threadsBefore);
  EXPECT_EQ(RtkIsKernelUp(), 0);
  EXPECT_EQ(RtkGetTimeShared(), nullptr);
  // The stop event comes after the root task; it must not exist.
  HostEvent* stop = hostEventOpen(instance.object(kSimStopEventPrefix));
  EXPECT_EQ(stop, nullptr);
  hostEventClose(stop);
}

TEST(RuntimeMain, MappingTooSmallForTheRecordIsRefused) {
  testsupport::TestInstance instance("smallmap");
  ASSERT_NE(instance.createMapping(RTK_TIME_SHARED_MIN_SIZE - 4, false), nullptr);
  ASSERT_TRUE(hostSetCurrentDirectory(instance.dir()));
  EXPECT_EQ(runEntry({}), 1);
  EXPECT_EQ(RtkIsKernelUp(), 0);
  EXPECT_EQ(RtkGetTimeShared(), nullptr);
}

TEST(RuntimeMain, DiagnosisSwitchAndBootDefaults) {
  struct DiagCase {
    std::vector<std::string> args;
    uint8_t diag;
  };
  const DiagCase cases[] = {
      {{}, 0},
      {{"-DIAG"}, 1},
      {{"-DIAGNOSE"}, 1},
      {{"other", "-DIAG"}, 1},
      {{"-diag"}, 0},
      {{"-Diag"}, 0},
      {{"-DIA"}, 0},
      {{"x-DIAG"}, 0},
  };
  testsupport::TestInstance instance("diag");
  ASSERT_TRUE(hostSetCurrentDirectory(instance.dir()));
  for (const DiagCase& c : cases) {
    // Stale values from the previous case must be overwritten by the entry.
    bootSetDiagArgument(7);
    bootSetSerialDefault(99);
    bootSetModuleNumberDefault(99);
    bootSetTargetIdentDefault("stale");
    EXPECT_EQ(runEntry(c.args), 1);
    EXPECT_EQ(bootIsDiagArgument(), c.diag) << (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_EQ(bootGetSerialDefault(), 0);
    EXPECT_EQ(bootGetModuleNumberDefault(), 0u);
    EXPECT_STREQ(bootGetTargetIdentDefault(), "7Q5818.12");
  }
}

TEST(BootDefaults, SerialMinusOneIsStoredAsZeroAndIdentIsCut) {
  bootSetSerialDefault(-1);
  EXPECT_EQ(bootGetSerialDefault(), 0);
  bootSetSerialDefault(1234);
  EXPECT_EQ(bootGetSerialDefault(), 1234);
  bootSetTargetIdentDefault(std::string(50, 'k').c_str());
  EXPECT_EQ(std::string(bootGetTargetIdentDefault()), std::string(BOOT_TARGET_IDENT_MAX, 'k'));
  bootSetTargetIdentDefault(nullptr);
  EXPECT_STREQ(bootGetTargetIdentDefault(), "");
}

}  // namespace
