/*
 * Checks that the scheduler's clocks advance together by exact amounts, stand still while it is
 * halted, and that start-up refuses a bad tick or a missing timer device. Most clock tests take a
 * snapshot before and after a counted number of steps and compare the differences. Start-up
 * failures are observed through a logbook hook, and the release of task classes through a hook
 * that notes the scheduler time.
 */
#include <atomic>
#include <string>
#include <vector>

#include "cyclicsystem/sios_fixture.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"

namespace {

using siostest::load;
using siostest::record;

struct Snapshot {
  uint32_t usecTotal, usecCounter, timeUsec;
  uint64_t clock, schedTime;
  uint32_t clockSec, clockNsec;
};

// The values are read one after another, so they belong together only while the scheduler is
// halted, as it is when step() returns.
Snapshot snap() {
  Snapshot s{};
  s.usecTotal = load(record()->usecTotal);
  s.usecCounter = load(record()->usecCounter);
  s.clock = record().clock();
  s.timeUsec = siosGetTimeUsec();
  siosGetTickTime(&s.schedTime);
  siosClockGetTime(&s.clockSec, &s.clockNsec);
  return s;
}

class SiosClock : public siostest::Sios {};

TEST_F(SiosClock, StepThreeAdvancesExactlyThreeTicksThenHalts) {
  start();
  Snapshot before = snap();
  step(3);
  Snapshot after = snap();
  EXPECT_EQ(-1, siostest::stepCounter().load());
  // Three ticks of 1000 microseconds give 3000 here, 30000 on the clock that counts in units of
  // 100 ns, 3 * 256 = 768 in scheduler time and 3000000 in nanoseconds.
  EXPECT_EQ(before.usecTotal + 3000, after.usecTotal);
  EXPECT_EQ(after.usecTotal, after.usecCounter);
  EXPECT_EQ(before.clock + 30000, after.clock);
  EXPECT_EQ(before.timeUsec + 3000, after.timeUsec);
  EXPECT_EQ(before.schedTime + 3 * 256, after.schedTime);
  // Seconds and nanoseconds are joined in 64 bits, so a carry into the next second does not
  // disturb the comparison.
  EXPECT_EQ(uint64_t{before.clockSec} * 1000000000 + before.clockNsec + 3000000,
            uint64_t{after.clockSec} * 1000000000 + after.clockNsec);

  // Halted: every job is still served, and nothing moves.
  for (int i = 0; i < 5; ++i) sync();
  Snapshot halted = snap();
  EXPECT_EQ(after.usecTotal, halted.usecTotal);
  EXPECT_EQ(after.clock, halted.clock);
  EXPECT_EQ(after.timeUsec, halted.timeUsec);
  EXPECT_EQ(after.schedTime, halted.schedTime);
}

TEST_F(SiosClock, SystemTick400AdvancesFourHundredMicrosecondsPerPass) {
  start(400);
  EXPECT_EQ(400u, siosGetTickUsec());
  EXPECT_EQ(400u, load(record()->tickUsec));
  uint32_t res = 0;
  siosClockGetRes(&res);
  EXPECT_EQ(400000u, res);
  Snapshot before = snap();
  step(5);
  Snapshot after = snap();
  EXPECT_EQ(before.clock + 5 * 4000, after.clock);
  EXPECT_EQ(before.usecTotal + 2000, after.usecTotal);
  EXPECT_EQ(before.timeUsec + 2000, after.timeUsec);
}

TEST_F(SiosClock, TimeStartsOnATickBoundaryThreeHundredSecondsBeforeTheWrap) {
  start(700);
  uint32_t t = siosGetTimeUsec();
  EXPECT_EQ(0u, t % 700);
  // Unsigned subtraction gives the distance to the 32-bit wrap: a time of 3994967296 yields
  // 300000000.
  uint32_t toWrap = 0u - t;
  // The start takes the low 16 bits of the microsecond counter.
  EXPECT_GT(toWrap, 300000000u - 65536u);
  // The extra 700 allow for moving the start to a tick boundary.
  EXPECT_LE(toWrap, 300000000u + 700u);
  // A time stamp adds at most one tick, also across the long halt here.
  uint32_t stamp = siosGetTimeStamp();
  EXPECT_LE(stamp - t, 700u);
}

std::vector<std::pair<uint32_t, std::string>> g_entries;
void capture(uint32_t number, uint32_t, uint32_t, uint32_t, const char* text) {
  g_entries.emplace_back(number, text ? text : "");
}

TEST_F(SiosClock, UnusableSystemTickIsRefusedWithALogbookEntry) {
  for (int32_t tick : {0, -1000}) {
    SCOPED_TRACE(tick);
    prepare();
    // Written after prepare() has passed siosInit, so it is siosStart that has to reject the
    // value.
    ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/SystemTick", tick));
    g_entries.clear();
    ER_setWriteHook(capture);
    EXPECT_EQ(SIOS_E_START, siosStart("SWIOTIMER"));
    ER_setWriteHook(nullptr);
    ASSERT_EQ(1u, g_entries.size());
    EXPECT_EQ(uint32_t{SIOS_E_START}, g_entries[0].first);
    EXPECT_EQ(0u, RtkFindObjectByName(SIOS_TASK_NAME)) << "no task runs on such a tick";
  }
}

TEST_F(SiosClock, MissingTimerDeviceIsLoggedAndRefused) {
  prepare();
  g_entries.clear();
  ER_setWriteHook(capture);
  EXPECT_EQ(SIOS_E_START, siosStart(nullptr));
  ER_setWriteHook(nullptr);
  ASSERT_EQ(1u, g_entries.size());
  EXPECT_EQ(5004u, g_entries[0].first);
  EXPECT_EQ("No timer device configured", g_entries[0].second);
  EXPECT_EQ(0u, RtkFindObjectByName(SIOS_TASK_NAME));
}

TEST_F(SiosClock, InitWithoutImageTableAnswers27301) {
  ASSERT_EQ(0, RtkKernelInit());
  siosSetImageTableOps(nullptr);
  EXPECT_EQ(SIOS_E_IMAGE_TABLE, siosInit());
}

std::atomic<uint32_t> g_releaseCount;
std::atomic<uint64_t> g_releaseTime;
// Called from the scheduler while the test waits in step(), which is why the results are kept in
// atomics. Only the time of the latest call survives.
void releaseHook() {
  g_releaseCount.fetch_add(1);
  uint64_t t = 0;
  siosGetTickTime(&t);
  g_releaseTime.store(t);
}

TEST_F(SiosClock, TaskClassesAreReleasedBetweenTheTickAndTheHalfTickPhase) {
  siosSetTaskClassRelease(releaseHook);
  start();
  uint64_t before = schedTime();
  step(2);
  siosSetTaskClassRelease(nullptr);
  EXPECT_EQ(2u, g_releaseCount.load());
  // A halt leaves scheduler time in the half-tick phase. From 128, two ticks lead to 640, and the
  // hook must have seen 512, which is tick 2 with the half-tick bit clear.
  EXPECT_EQ(before + 2 * 256 - 128, g_releaseTime.load()) << "the tick phase of the second tick";
}

}  // namespace
