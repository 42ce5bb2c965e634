// Restart control installed into the layers below it: a fatal exception and
// the front end's restart command reach the restart-control memory.
#include <gtest/gtest.h>

#include <vector>

#include "dd_io/ddnthw/ddnthw.h"
#include "exception/exc_end.h"
#include "kernel/rtk_time_shared.h"
#include "restart_crm_fixture.h"
#include "startup/restart/rstc.h"
#include "startup/restart/rstc_links.h"

namespace {

using crmtest::Bytes;

class RestartLinks : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"ferrant-rstc-links"};
};

TEST_F(RestartLinks, FatalExceptionRestartsWithErrorKindThroughShutdown) {
  EXPECT_EXIT(
      {
        crmtest::enterChild(dir_.path());
        if (!rstcInit() || !rpsShutdownInit()) hostProcessExit(91);
        rstcAttachLayers();
        excRestartNow();
        hostProcessExit(93);
      },
      ::testing::ExitedWithCode(0), "");
  Bytes b{};
  ASSERT_TRUE(crmtest::readBlock(dir_.path(), &b));
  // A block made new is all zero; only the written bytes carry complements.
  EXPECT_EQ(b[0], 0x40);
  EXPECT_EQ(b[32], 0xBF);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b[35], 0xFF);
  EXPECT_EQ(b[4], 0);  // a reboot
  EXPECT_EQ(b[36], 0xFF);
}

TEST_F(RestartLinks, FrontEndCommandChoosesNextKind) {
  struct Case {
    uint32_t command;
    uint8_t kind;
  };
  // 104 takes the after-power-fail kind (preset to 0x04 below), not preset.
  const Case cases[] = {{102, 0x12}, {103, 0x11}, {104, 0x04}, {7, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    crmtest::writeBlock(dir_.path(), crmtest::validBlock({{0, 0x01}}));
    EXPECT_EXIT(
        {
          crmtest::enterChild(dir_.path());
          std::vector<uint8_t> view(RTK_TIME_SHARED_MIN_SIZE);
          reinterpret_cast<RtkTimeShared*>(view.data())->command = c.command;
          RtkSetTimeShared(view.data());
          if (!sysPresetPowerFailKind(0x04)) hostProcessExit(91);
          rstcAttachLayers();
          DdNtHwShutdownCommand();
          hostProcessExit(0);
        },
        ::testing::ExitedWithCode(0), "");
    Bytes b{};
    ASSERT_TRUE(crmtest::readBlock(dir_.path(), &b));
    EXPECT_EQ(b, crmtest::validBlock({{0, c.kind}, {30, 0x04}}));
  }
}

}  // namespace
