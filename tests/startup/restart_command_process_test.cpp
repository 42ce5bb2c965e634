// The front end's restart command in the running ferrant: the command word
// is read when the shutdown runs and decides the kind of the next start,
// which the display then shows in the front-end status ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "restart_crm_fixture.h"
#include "support/test_instance.h"
#include "tools/loader/loader_ring.h"

namespace {

using namespace std::chrono_literals;
using crmtest::Bytes;

const std::string kFerrant = std::string(FERRANT_BIN_DIR) + "/ferrant";
const std::string kLoader = std::string(FERRANT_BIN_DIR) + "/ferrantloader";
constexpr uint32_t kSlots = 32;

// Reads the ring as the loader does, keeping every line taken so far.
struct RingReader {
  RtkTimeShared* record;
  std::vector<std::string> lines;

  bool waitForLine(const std::string& line) {
    return testsupport::waitFor(
        [&] {
          loaderRingTake(record, &lines);
          return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        20s);
  }
};

// Starts ferrant and waits until the ring shows the boot mode of the start.
HostPid startShowing(testsupport::TestInstance& instance, RingReader& ring, const std::string& text) {
  ring.lines.clear();
  HostPid pid = instance.spawn(kFerrant);
  if (pid == 0) return 0;
  return ring.waitForLine("text: " + text) ? pid : 0;
}

TEST(RestartCommandProcess, ColdRestartCommandDecidesTheNextStart) {
  testsupport::TestInstance instance("rcold");
  RingReader ring{instance.createMapping(), {}};
  ASSERT_NE(ring.record, nullptr);
  ASSERT_TRUE(loaderRingSetup(ring.record, kSlots));
  crmtest::writeBlock(instance.dir(), crmtest::validBlock({{0, 0x01}}));

  HostPid pid = startShowing(instance, ring, "boot mode: warm restart");
  ASSERT_NE(pid, 0) << testing::PrintToString(ring.lines);
  ASSERT_TRUE(loaderRingRequestRestart(ring.record, 102));
  int code = -1;
  ASSERT_TRUE(instance.stopAndWait(pid, 10s, &code));
  EXPECT_EQ(code, 0);
  Bytes b{};
  ASSERT_TRUE(crmtest::readBlock(instance.dir(), &b));
  // Cold restart, preset by the front end, over the stop's own kind 1.
  EXPECT_EQ(b, crmtest::validBlock({{0, 0x12}, {4, 1}}));
  EXPECT_EQ(b[32], 0xED);

  pid = startShowing(instance, ring, "boot mode: cold restart");
  ASSERT_NE(pid, 0);
  EXPECT_EQ(std::count(ring.lines.begin(), ring.lines.end(), "text: boot mode: warm restart"), 0);
  ASSERT_TRUE(instance.stopAndWait(pid, 10s, &code));
  EXPECT_EQ(code, 0);
}

TEST(RestartCommandProcess, LoaderRestartSubcommandEndsTheInstance) {
  testsupport::TestInstance instance("rsub");
  RingReader ring{instance.createMapping(), {}};
  ASSERT_NE(ring.record, nullptr);
  ASSERT_TRUE(loaderRingSetup(ring.record, kSlots));
  crmtest::writeBlock(instance.dir(), crmtest::validBlock({{0, 0x02}}));
  HostPid pid = startShowing(instance, ring, "boot mode: cold restart");
  ASSERT_NE(pid, 0);

  // A kind the front end has no command for changes nothing.
  HostPid bad = instance.spawn(kLoader, {"restart", instance.dir(), "hot"});
  ASSERT_NE(bad, 0);
  int code = 0;
  ASSERT_EQ(hostProcessWait(bad, 10000, &code), HostWaitResult::Exited);
  EXPECT_NE(code, 0);
  EXPECT_EQ(ring.record->command, 0u);
  EXPECT_EQ(hostProcessWait(pid, 0, &code), HostWaitResult::Running);

  HostPid loader = instance.spawn(kLoader, {"restart", instance.dir(), "warm"});
  ASSERT_NE(loader, 0);
  code = -1;
  ASSERT_EQ(hostProcessWait(loader, 10000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
  code = -1;
  ASSERT_EQ(hostProcessWait(pid, 20000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
  Bytes b{};
  ASSERT_TRUE(crmtest::readBlock(instance.dir(), &b));
  EXPECT_EQ(b, crmtest::validBlock({{0, 0x11}, {4, 1}}));
}

}  // namespace
