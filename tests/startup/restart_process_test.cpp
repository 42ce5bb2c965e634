// Restart control in the running ferrant: every end goes through
// "KoShutdown" and leaves its mark in the instance's "crm.nvs".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "restart_crm_fixture.h"
#include "support/test_instance.h"

namespace {

using namespace std::chrono_literals;
using crmtest::Bytes;

const std::string kFerrant = std::string(FERRANT_BIN_DIR) + "/ferrant";

// Starts ferrant and waits until its start evaluated the block (run marker).
HostPid startAndEvaluate(testsupport::TestInstance& instance) {
  HostPid pid = instance.spawn(kFerrant);
  if (pid == 0) return 0;
  bool marked = testsupport::waitFor(
      [&] {
        Bytes b{};
        return crmtest::readBlock(instance.dir(), &b) && b[3] == 1 && b[35] == 0xFE;
      },
      20s);
  return marked ? pid : 0;
}

TEST(RestartProcess, StopEventEndsThroughShutdownWithWarmRestart) {
  testsupport::TestInstance instance("rstop");
  ASSERT_NE(instance.createMapping(), nullptr);
  crmtest::writeBlock(instance.dir(), crmtest::validBlock({{0, 0x02}}));
  HostPid pid = startAndEvaluate(instance);
  ASSERT_NE(pid, 0);
  EXPECT_TRUE(testsupport::hasThread(pid, "KoShutdown"));
  EXPECT_TRUE(testsupport::hasThread(pid, "KoServiceWdg"));
  int code = -1;
  ASSERT_TRUE(instance.stopAndWait(pid, 2s, &code));
  EXPECT_EQ(code, 0);
  Bytes b{};
  ASSERT_TRUE(crmtest::readBlock(instance.dir(), &b));
  EXPECT_EQ(b, crmtest::validBlock({{0, 0x01}, {4, 1}}));
}

TEST(RestartProcess, KilledRunLeavesRunMarker) {
  testsupport::TestInstance instance("rkill");
  ASSERT_NE(instance.createMapping(), nullptr);
  crmtest::writeBlock(instance.dir(), crmtest::validBlock({{0, 0x02}}));
  HostPid pid = startAndEvaluate(instance);
  ASSERT_NE(pid, 0);
  ASSERT_TRUE(hostProcessTerminate(pid));
  int code = 0;
  ASSERT_EQ(hostProcessWait(pid, 10000, &code), HostWaitResult::Exited);
  Bytes b{};
  ASSERT_TRUE(crmtest::readBlock(instance.dir(), &b));
  EXPECT_EQ(b, crmtest::validBlock({{0, 0x02}, {3, 1}}));
}

TEST(RestartProcess, FailingStepEndsThroughShutdownWithWarmRestart) {
  // No file system configuration: the file classes cannot come up.
  testsupport::TestInstance instance("rfail");
  std::filesystem::remove(std::filesystem::path(instance.dir()) / kLoaderFsCfgPath);
  ASSERT_NE(instance.createMapping(), nullptr);
  crmtest::writeBlock(instance.dir(), crmtest::validBlock({{0, 0x02}}));
  HostPid pid = instance.spawn(kFerrant);
  ASSERT_NE(pid, 0);
  int code = -1;
  ASSERT_EQ(hostProcessWait(pid, 20000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
  Bytes b{};
  ASSERT_TRUE(crmtest::readBlock(instance.dir(), &b));
  // Kind 1 and a halt; the start never reached the evaluation.
  EXPECT_EQ(b, crmtest::validBlock({{0, 0x01}, {4, 1}}));
}

}  // namespace
