/*
 * Measures simulated time against the host clock at speed factors 1 and 0. The factor is stored
 * before the scheduler starts, and a step counter of 0 then lets it run without halting.
 */
#include <chrono>
#include <thread>

#include "cyclicsystem/sios_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using siostest::load;
using siostest::record;

// Host time for `usec` of simulated time from now.
double hostSecondsFor(uint32_t usec) {
  // The unsigned difference from this start value stays right even if the counter wraps during the
  // wait.
  uint32_t from = load(record()->usecTotal);
  auto t0 = Clock::now();
  while (load(record()->usecTotal) - from < usec) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

class SiosPacing : public siostest::Sios {};

TEST_F(SiosPacing, RealTimeSpeedTakesTwoHostSecondsForTwoSimulatedSeconds) {
  std::atomic_ref<float>(record()->speedFactor).store(1.0f);
  start();
  siostest::stepCounter().store(0);
  hostSecondsFor(100000);  // settle the running average
  double seconds = hostSecondsFor(2000000);
  EXPECT_GT(seconds, 1.8);
  EXPECT_LT(seconds, 2.2);
}

TEST_F(SiosPacing, SpeedZeroRunsAheadOfTheHostClock) {
  std::atomic_ref<float>(record()->speedFactor).store(0.0f);
  start();
  siostest::stepCounter().store(0);
  EXPECT_LT(hostSecondsFor(2000000), 1.0);
}

}  // namespace
