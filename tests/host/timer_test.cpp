/*
 * Runs host timers against one callback that counts its calls and, as the Counter passed to it
 * says, sleeps, stops its own timer or posts a semaphore. The tests check delay, rate, refused
 * arguments and what a stop guarantees. Each Counter lives on the test's stack, so its timer must
 * be finished before the test returns.
 */
#include "host/host_timer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "host/host_clock.h"
#include "host/host_semaphore.h"

namespace {

struct Counter {
  // The callback writes these two while the test thread reads them, hence the atomics.
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  uint64_t sleepUs = 0;
  HostTimerId self = 0;
  bool stopSelf = false;
  HostSemaphore* fired = nullptr;
};

void count(void* p) {
  auto* c = static_cast<Counter*>(p);
  c->inside = true;
  c->calls++;
  if (c->sleepUs) hostSleepUs(c->sleepUs);
  if (c->stopSelf) hostTimerStop(c->self);
  c->inside = false;
  // Posted last, so a woken waiter finds the call counted and inside already false.
  if (c->fired) hostSemPost(c->fired);
}

TEST(HostTimer, OneShotFiresOnceNoEarlierThanItsDelay) {
  Counter c;
  c.fired = hostSemCreate(0);
  uint64_t t0 = hostMonotonicNs();
  ASSERT_NE(hostTimerStart(5, HostTimerKind::OneShot, count, &c), 0u);
  ASSERT_TRUE(hostSemWait(c.fired, 5000000));
  EXPECT_GE(hostMonotonicNs() - t0, 5000000u);
  // Six times the delay, enough for a wrong second call to show.
  hostSleepUs(30000);
  EXPECT_EQ(c.calls, 1);
  hostSemDestroy(c.fired);
}

TEST(HostTimer, PeriodicKeepsAFixedRate) {
  Counter c;
  uint64_t t0 = hostMonotonicNs();
  HostTimerId id = hostTimerStart(10, HostTimerKind::Periodic, count, &c);
  ASSERT_NE(id, 0u);
  hostSleepUs(500000);
  EXPECT_TRUE(hostTimerStop(id));
  uint64_t elapsedMs = (hostMonotonicNs() - t0) / 1000000;
  // A fixed-rate schedule can never run ahead of elapsed / period.
  EXPECT_LE(c.calls, static_cast<int>(elapsedMs / 10) + 1);
  // 500 ms at a period of 10 ms allow about 50 calls; 35 leaves room for late wakeups.
  EXPECT_GE(c.calls, 35);
}

TEST(HostTimer, PeriodBelowTheMinimumIsRefused) {
  Counter c;
  EXPECT_EQ(hostTimerStart(0, HostTimerKind::Periodic, count, &c), 0u);
  EXPECT_EQ(hostTimerStart(1, HostTimerKind::Periodic, nullptr, &c), 0u);
}

TEST(HostTimer, StopWaitsForARunningCallbackAndEndsTheSchedule) {
  Counter c;
  c.sleepUs = 30000;
  HostTimerId id = hostTimerStart(1, HostTimerKind::Periodic, count, &c);
  ASSERT_NE(id, 0u);
  while (!c.inside) hostSleepUs(200);
  EXPECT_TRUE(hostTimerStop(id));
  EXPECT_FALSE(c.inside);
  int after = c.calls;
  hostSleepUs(50000);
  EXPECT_EQ(c.calls, after);
  EXPECT_FALSE(hostTimerStop(id));
}

TEST(HostTimer, CallbackCanStopItsOwnTimer) {
  Counter c;
  c.stopSelf = true;
  c.fired = hostSemCreate(0);
  c.self = hostTimerStart(2, HostTimerKind::Periodic, count, &c);
  ASSERT_NE(c.self, 0u);
  ASSERT_TRUE(hostSemWait(c.fired, 5000000));
  hostSleepUs(30000);
  // A period of 2 ms would have given about fifteen calls by now if the stop had failed.
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(hostTimerStop(c.self));
  hostSemDestroy(c.fired);
}

TEST(HostTimer, StopOfAnUnknownTimerAnswersFalse) {
  EXPECT_FALSE(hostTimerStop(0));
  EXPECT_FALSE(hostTimerStop(0xFFFFFFF0u));
}

}  // namespace
