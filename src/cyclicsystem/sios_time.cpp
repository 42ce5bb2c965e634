// The scheduler's published time and its lock-free readers. The scheduler
// task is the only writer; a reader that overlaps an update sees an odd or
// changed sequence number and reads again.
#include <atomic>

#include "configuration/koreg.h"
#include "cyclicsystem/sios_state.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void writeBegin() {
  // With a single writer, a plain load and store suffice. The release fence below keeps the data
  // stores from becoming visible before the odd number.
  g_sios.seq.store(g_sios.seq.load(kRelaxed) + 1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

// The release order makes a reader that acquires this even number see the whole update.
void writeEnd() { g_sios.seq.store(g_sios.seq.load(kRelaxed) + 1, std::memory_order_release); }

// read may run several times, so it must only overwrite its results. If seq goes from 6 to 7
// during the read, the values are dropped and read again.
template <typename Read>
void readConsistent(Read read) {
  for (;;) {
    uint32_t before = g_sios.seq.load(std::memory_order_acquire);
    read();
    // Keeps the data loads ahead of the second look at seq.
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && g_sios.seq.load(kRelaxed) == before) return;
  }
}

}  // namespace

// The halves are loaded separately, so outside the scheduler task this needs readConsistent around
// it.
uint64_t siosSchedTime() {
  return (static_cast<uint64_t>(g_sios.schedHigh.load(kRelaxed)) << 32) | g_sios.schedLow.load(kRelaxed);
}

void siosPublishSchedTime(uint64_t schedTime) {
  writeBegin();
  g_sios.schedLow.store(static_cast<uint32_t>(schedTime), kRelaxed);
  g_sios.schedHigh.store(static_cast<uint32_t>(schedTime >> 32), kRelaxed);
  writeEnd();
}

void siosPublishTick(uint32_t timeUsec, uint32_t clockSec, uint32_t clockNsec) {
  writeBegin();
  g_sios.timeUsec.store(timeUsec, kRelaxed);
  g_sios.clockSec.store(clockSec, kRelaxed);
  g_sios.clockNsec.store(clockNsec, kRelaxed);
  writeEnd();
}

extern "C" uint32_t siosGetTickUsec(void) {
  if (g_sios.tickConfigured) return g_sios.tickUsec;
  // Until the tick is configured the registry answers, with 0 when no value is set; callers that
  // divide must check.
  return static_cast<uint32_t>(KORegDirectGetLong("CYCLICSYSTEM/SystemTick", 0));
}

extern "C" uint32_t siosGetTimeUsec(void) { return g_sios.timeUsec.load(std::memory_order_acquire); }

extern "C" uint32_t siosGetState(void) { return g_sios.schedLow.load(std::memory_order_acquire); }

extern "C" void siosGetTickTime(uint64_t* schedTime) {
  if (!schedTime) return;
  readConsistent([&] { *schedTime = siosSchedTime(); });
}

extern "C" void siosClockGetTime(uint32_t* seconds, uint32_t* nanoseconds) {
  siosGetClockAndTimeUsec(seconds, nanoseconds, nullptr);
}

extern "C" void siosClockGetRes(uint32_t* nanoseconds) {
  if (nanoseconds) *nanoseconds = g_sios.clockRes.load(kRelaxed);
}

extern "C" void siosGetClockAndTimeUsec(uint32_t* seconds, uint32_t* nanoseconds, uint32_t* timeUsec) {
  // Locals take the retries, so the caller's variables receive only a consistent set.
  uint32_t s, n, t;
  readConsistent([&] {
    s = g_sios.clockSec.load(kRelaxed);
    n = g_sios.clockNsec.load(kRelaxed);
    t = g_sios.timeUsec.load(kRelaxed);
  });
  if (seconds) *seconds = s;
  if (nanoseconds) *nanoseconds = n;
  if (timeUsec) *timeUsec = t;
}

extern "C" uint32_t siosGetTimeStamp(void) {
  for (;;) {
    uint32_t t = siosGetTimeUsec();
    uint32_t delay = static_cast<uint32_t>(siosGetDelayUsec());
    uint32_t tick = g_sios.tickUsec;
    // The delay is capped at one tick, so a late pass cannot push a stamp beyond the next
    // published time: t 20000, tick 1000 and delay 1300 give 21000. A changed time means the delay
    // may belong to another tick, hence the retry.
    if (siosGetTimeUsec() == t) return t + (delay < tick ? delay : tick);
  }
}
