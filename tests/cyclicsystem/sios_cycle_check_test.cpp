/*
 * Tests how missed cycle checks are counted, raised or logged, and that unsubscribing waits for a
 * callback in progress. A check callback returns values from a script, 1 for success and 0 for a
 * miss, and advances a shared index. The raise hook stores that index with each exception, which
 * ties the exception to the check that caused it. The hook is set before the scheduler starts and
 * removed after each test.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "cyclicsystem/sios_fixture.h"
#include "kernel/er_write.h"

namespace {

struct Raised {
  RtkIdent task;
  uint32_t number, code, checkIndex;
};

std::vector<uint8_t> g_script;
std::atomic<uint32_t> g_checkIndex;
std::vector<Raised> g_raised;

uint8_t scriptedCheck(void*) {
  uint32_t i = g_checkIndex.fetch_add(1);
  // Past the end of the script every check succeeds, so surplus ticks add no misses.
  return i < g_script.size() ? g_script[i] : 1;
}
uint8_t done(void*) { return 1; }

RtkStatus captureRaise(RtkIdent task, uint32_t number, uint32_t code, const char*) {
  // The failing check has already advanced the index, so one less is its own position: a miss at
  // script entry 3 leaves 4 here and is stored as 3.
  g_raised.push_back({task, number, code, g_checkIndex.load() - 1});
  return 0;
}

class SiosCycleCheck : public siostest::Sios {
 protected:
  void SetUp() override { siosSetExcRaise(captureRaise); }
  void TearDown() override { siosSetExcRaise(nullptr); }
};

TEST_F(SiosCycleCheck, ToleranceMissesArePermittedAndEachFurtherMissRaises) {
  start();
  ASSERT_EQ(0, siosCheckCycleTimeIoEnable());
  // The first check only arms counting; then three misses with tolerance
  // 2 raise once, a fourth again, a success resets the count.
  g_script = {1, 0, 0, 0, 0, 1, 0, 0, 0};
  SiosNotification* n = nullptr;
  ASSERT_EQ(0, siosSubscribeNotification("chk", 3, nullptr, nullptr, scriptedCheck, nullptr, nullptr, nullptr, 1, 0,
                                         0, 2, &n));
  ASSERT_EQ(0, siosSetExcInfo(n, 5, 27306, 0));
  ASSERT_EQ(0, siosActivateNotification(n));
  step(static_cast<int32_t>(g_script.size()) + 1);
  ASSERT_GE(g_checkIndex.load(), g_script.size());
  ASSERT_EQ(3u, g_raised.size());
  // Check 0 arms the counting, 1 and 2 are tolerated, 3 and 4 raise, and 5 resets the count. Then
  // 6 and 7 are tolerated again and 8 raises.
  uint32_t at[] = {3, 4, 8};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at[i], g_raised[i].checkIndex);
    EXPECT_EQ(uint32_t{SIOS_EXC_CYCLE_TIME}, g_raised[i].code);
    EXPECT_EQ(5u, g_raised[i].number);
    EXPECT_EQ(0u, g_raised[i].task);
  }
  // The script holds seven misses, but only the three beyond the tolerance count as violations.
  EXPECT_EQ(3u, siosGetViolationCount(n));
  EXPECT_EQ(0, siosUnsubscribeNotification(n));
}

TEST_F(SiosCycleCheck, SwitchedOnCheckCountsFromItsSecondCheck) {
  start();
  ASSERT_EQ(0, siosCheckCycleTimeIoEnable());
  g_script = {0, 0, 0};
  SiosNotification* n = nullptr;
  ASSERT_EQ(0, siosSubscribeNotification("tc", 2, done, nullptr, scriptedCheck, nullptr, nullptr, nullptr, 1, 0, 0,
                                         0, &n));
  ASSERT_EQ(0, siosCheckCycleTimeOn(n));
  ASSERT_EQ(0, siosActivateNotification(n));
  step(4);
  ASSERT_EQ(2u, g_raised.size());
  EXPECT_EQ(1u, g_raised[0].checkIndex) << "the first failed check is not counted";
  EXPECT_EQ(0, siosUnsubscribeNotification(n));
}

std::vector<uint32_t> g_logged;
void captureLog(uint32_t number, uint32_t, uint32_t, uint32_t, const char*) { g_logged.push_back(number); }

TEST_F(SiosCycleCheck, WithAnExceptionTaskBeforeRunAViolationIsOnlyLogged) {
  start();
  g_script = {1, 0, 0};
  SiosNotification* n = nullptr;
  ASSERT_EQ(0, siosSubscribeNotification("drv", 0, nullptr, nullptr, scriptedCheck, nullptr, nullptr, nullptr, 1, 0,
                                         0, 0, &n));
  // The last argument is 0 in the tolerance test; a nonzero task here turns each violation into a
  // logbook entry under number 27399, and the raise hook stays unused.
  ASSERT_EQ(0, siosSetExcInfo(n, 1, 27399, 1234));
  ASSERT_EQ(0, siosActivateNotification(n));
  ER_setWriteHook(captureLog);
  step(4);
  ER_setWriteHook(nullptr);
  EXPECT_TRUE(g_raised.empty());
  EXPECT_EQ(std::vector<uint32_t>({27399, 27399}), g_logged);
  EXPECT_EQ(0, siosUnsubscribeNotification(n));
}

std::atomic<bool> g_inside, g_letGo;
std::atomic<uint32_t> g_calls;
// Holds the scheduler inside the callback until g_letGo is set. The flag stays set, so any later
// call would return at once.
uint8_t blockingCheck(void*) {
  g_calls.fetch_add(1);
  g_inside.store(true);
  while (!g_letGo.load()) std::this_thread::yield();
  return 1;
}

TEST_F(SiosCycleCheck, UnsubscriptionWaitsForARunningCallback) {
  start();
  SiosNotification* n = nullptr;
  ASSERT_EQ(0, siosSubscribeNotification("blk", 0, nullptr, nullptr, blockingCheck, nullptr, nullptr, nullptr, 1, 0,
                                         0, 0, &n));
  ASSERT_EQ(0, siosActivateNotification(n));
  // The counter is set directly because step() waits for it to return to -1, which cannot happen
  // while the callback blocks.
  siostest::stepCounter().store(1);
  while (!g_inside.load()) std::this_thread::yield();
  std::atomic<bool> returned{false};
  // Unsubscribing blocks, so it needs its own thread; this one must stay free to set g_letGo.
  std::thread remover([&] {
    EXPECT_EQ(0, siosUnsubscribeNotification(n));
    returned.store(true);
  });
  // Gives the remover time to enter the call, so that a return that comes too early would show in
  // the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(returned.load()) << "the record was released under its running callback";
  g_letGo.store(true);
  remover.join();
  EXPECT_TRUE(returned.load());
  uint32_t calls = g_calls.load();
  step(3);
  EXPECT_EQ(calls, g_calls.load()) << "never called after unsubscription";
}

}  // namespace
