// Restart control in a child process: requests record the kind with its
// complement and end the process through "KoShutdown"; the next start's
// evaluation takes the recorded kind as its boot mode.
#include <gtest/gtest.h>

#include "kernel/rtk_task.h"
#include "restart_crm_fixture.h"
#include "startup/restart/rstc.h"

namespace {

using crmtest::Bytes;

class RestartControl : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"ferrant-rstc"};
  Bytes read() {
    Bytes b{};
    EXPECT_TRUE(crmtest::readBlock(dir_.path(), &b));
    return b;
  }
};

TEST_F(RestartControl, ColdResetRecordsKindAndEndsWithZero) {
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        if (!rstcInit() || !rpsShutdownInit()) hostProcessExit(91);
        // Requests with no or several kind bits change nothing and return.
        SYS_reset(0x03);
        SYS_reset(0x00);
        SYS_reset(0x18);
        if (std::filesystem::exists("crm.nvs")) hostProcessExit(92);
        SYS_reset(0x02);
        hostProcessExit(93);  // SYS_reset must not come back
      },
      ::testing::ExitedWithCode(0), "");
  Bytes b = read();
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[32], 0xFD);
  EXPECT_EQ(b[3], 0);  // an orderly end clears the run marker
  EXPECT_EQ(b[4], 0);  // a reboot, not a halt
  EXPECT_EQ(b[36], 0xFF);
}

TEST_F(RestartControl, HaltFlagStoresKindWithoutIt) {
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        if (!rstcInit()) hostProcessExit(91);
        SYS_reset(0x09);
        hostProcessExit(93);
      },
      ::testing::ExitedWithCode(0), "");
  Bytes b = read();
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[32], 0xFE);
  EXPECT_EQ(b[4], 1);
}

TEST_F(RestartControl, FatalStopRecordsWarmRestartAndHalt) {
  crmtest::writeBlock(dir_.path(), crmtest::validBlock({{0, 0x02}, {3, 1}}));
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        if (!rstcInit()) hostProcessExit(91);
        sysFatalStop();
        hostProcessExit(93);
      },
      ::testing::ExitedWithCode(0), "");
  Bytes b = read();
  EXPECT_EQ(b, crmtest::validBlock({{0, 0x01}, {4, 1}}));
}

TEST_F(RestartControl, WithoutShutdownTaskRequestEndsNonZero) {
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        // The name taken makes the shutdown task's creation fail.
        RtkIdent squatter = 0;
        RtkCreateTask(RSTC_SHUTDOWN_TASK, 10, 4096, 0, RTK_TASK_SUSPENDED, [](void*) {}, nullptr, &squatter);
        if (rstcInit()) hostProcessExit(91);
        sysFatalStop();
        hostProcessExit(93);
      },
      ::testing::ExitedWithCode(RSTC_EXIT_NO_SHUTDOWN_TASK), "");
}

TEST_F(RestartControl, SetRestartKindKeepsPresetAndRefusesBadKinds) {
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        bool ok = !sysSetRestartKind(0x03, 1) && !sysSetRestartKind(0, 0) && sysSetRestartKind(0x20, 1) &&
                  !sysPresetPowerFailKind(0x06) && sysPresetPowerFailKind(0x04) && sysGetPowerFailKind() == 0x04;
        hostProcessExit(ok ? 0 : 94);
      },
      ::testing::ExitedWithCode(0), "");
  Bytes b = read();
  EXPECT_EQ(b[0], 0x30);
  EXPECT_EQ(b[30], 0x04);
  EXPECT_EQ(b[62], 0xFB);
}

// Evaluation of the block the last run left. Exit codes are one byte, so
// the child packs its answers: the boot mode, 0x80 for the reason flag and
// 0x08 (never part of a boot mode) for the unclean flag.
struct EvalCase {
  const char* name;
  bool fileExists;
  Bytes before;
  int bootMode;
  bool reason;
  bool unclean;
};

int packed(int mode, bool reason, bool unclean) { return mode | (reason ? 0x80 : 0) | (unclean ? 0x08 : 0); }

TEST_F(RestartControl, EvaluationTakesRecordedKind) {
  Bytes broken = crmtest::validBlock({{0, 0x02}});
  broken[40] ^= 0x01;  // one complement byte does not match
  const EvalCase cases[] = {
      {"cold", true, crmtest::validBlock({{0, 0x02}}), 0x02, false, false},
      {"preset diagnosis", true, crmtest::validBlock({{0, 0x30}}), 0x20, true, false},
      {"reset after unclean run", true, crmtest::validBlock({{0, 0x04}, {3, 1}}), 0x04, false, true},
      {"broken complement", true, broken, 0x01, false, false},
      {"no block", false, {}, 0x01, false, false},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "crm.nvs");
    if (c.fileExists) crmtest::writeBlock(dir_.path(), c.before);
    EXPECT_EXIT(
        {
          crmtest::enterChild(dir_.path());
          if (!sysEvaluateBootMode()) hostProcessExit(95);
          hostProcessExit(packed(sysGetBootMode(), sysHasRestartReason(), !sysIsResetCause2()));
        },
        ::testing::ExitedWithCode(packed(c.bootMode, c.reason, c.unclean)), "");
    Bytes after = read();
    // The run is marked as running; a broken block was cleared first.
    uint8_t kind = (c.fileExists && c.name != std::string("broken complement")) ? c.before[0] : 0;
    EXPECT_EQ(after, crmtest::validBlock({{0, kind}, {3, 1}}));
  }
}

TEST_F(RestartControl, BlockOfAnotherSizeIsReplaced) {
  std::ofstream(dir_.path() / "crm.nvs", std::ios::binary) << std::string(100, '\x02');
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        if (!sysEvaluateBootMode()) hostProcessExit(95);
        hostProcessExit(sysGetBootMode());
      },
      ::testing::ExitedWithCode(0x01), "");
  EXPECT_EQ(read(), crmtest::validBlock({{3, 1}}));
}

}  // namespace
