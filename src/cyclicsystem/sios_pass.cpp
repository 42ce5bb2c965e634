// One pass of the "IOScheduler" task: one system tick of simulated time,
// unless the outside halts it.
#include <atomic>

#include "cyclicsystem/sios_state.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kHaltedSleepUsec = 10000;
constexpr uint32_t kTickPhaseEarly = 16;
constexpr uint32_t kHalfTick = 128;

// The step counter is shared with the outside, which may write it at any
// moment: the count goes down only if it still holds the value read, so a
// halt or a new step count written meanwhile is never overwritten.
bool takeStep(RtkTimeShared* record) {
  std::atomic_ref<int32_t> step(record->stepCounter);
  int32_t n = step.load();
  if (n == -1) return false;
  if (n > 0) step.compare_exchange_strong(n, n == 1 ? -1 : n - 1);
  return true;
}

void advanceRecord(RtkTimeShared* record, uint32_t tick) {
  std::atomic_ref<uint32_t> low(record->clockLow), high(record->clockHigh);
  uint32_t oldLow = low.load();
  uint32_t newLow = oldLow + tick * 10;
  // Low word first: a reader that sees the high word unchanged around
  // its read of the low word saw one consistent clock.
  low.store(newLow);
  if (newLow < oldLow) high.store(high.load() + 1);
  std::atomic_ref<uint32_t> total(record->usecTotal);
  uint32_t usec = total.load() + tick;
  total.store(usec);
  std::atomic_ref<uint32_t>(record->tickStartUsec).store(usec);
  std::atomic_ref<uint32_t>(record->usecCounter).store(usec);
}

void measureHost(RtkTimeShared* record) {
  uint32_t h = static_cast<uint32_t>(DdNtHwUsecGet());
  g_sios.hostAvgAcc = g_sios.hostAvgAcc + h - g_sios.hostAvgAcc / 100 - g_sios.hostPrevUsec;
  g_sios.hostPrevUsec = h;
  g_sios.tickHostUsec = g_sios.hostAvgAcc / 100;
  std::atomic_ref<uint32_t>(record->tickHostUsec).store(g_sios.tickHostUsec);
}

void clockUpdate(uint32_t* seconds, uint32_t* nanoseconds) {
  // Both clock sources of this system report no stamp of their own, so
  // the clock free-runs one resolution step per tick from its start.
  uint64_t n = uint64_t{g_sios.clockNsec.load()} + g_sios.clockRes.load();
  *seconds = g_sios.clockSec.load() + static_cast<uint32_t>(n / 1000000000u);
  *nanoseconds = static_cast<uint32_t>(n % 1000000000u);
}

void tickPhase(uint32_t sample) {
  uint64_t t = siosSchedTime() + kHalfTick;
  siosPublishSchedTime(t);
  if (g_sios.dtmxHeld.load()) {
    RtkEnterCriticalSection(g_sios.dtmxLock);
    RtkLeaveCriticalSection(g_sios.dtmxLock);
  }
  siosRunDue(static_cast<uint32_t>(t) + kTickPhaseEarly);
  g_sios.passStartCnt.store(sample, std::memory_order_release);
  uint32_t seconds, nanoseconds;
  clockUpdate(&seconds, &nanoseconds);
  siosPublishTick(g_sios.timeUsec.load() + g_sios.tickUsec, seconds, nanoseconds);
  siosRunDue(static_cast<uint32_t>(t) + kHalfTick);
}

}  // namespace

void siosPass() {
  RtkTimeShared* record = g_sios.timeRecord;
  DdNtHwTickUpdate();
  uint32_t sample = siosSampleCounter();
  siosServeJobs();
  if (!takeStep(record)) {
    RtkSleepTaskUsec(kHaltedSleepUsec);
    return;
  }
  advanceRecord(record, g_sios.tickUsec);
  measureHost(record);
  tickPhase(sample);
  if (SiosTaskClassRelease release = siosTaskClassRelease()) release();
  uint64_t t = siosSchedTime() + kHalfTick;
  siosPublishSchedTime(t);
  siosRunDue(static_cast<uint32_t>(t) + kHalfTick);
  siosPace();
}
