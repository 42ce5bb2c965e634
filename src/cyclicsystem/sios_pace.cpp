// Pacing: simulated time against the host's counter. The scheduler runs
// passes back to back while the host is not ahead of the speed factor's
// target, sleeps at least 10 ms when it is, and never runs more than 100
// passes without a sleep.
#include <atomic>
#include <limits>

#include "cyclicsystem/sios_state.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kMinSleepUsec = 10000;
constexpr uint32_t kMaxPassesNoSleep = 100;
constexpr float kFastestSpeed = 0.0001f;

float speedOf(RtkTimeShared* record) { return std::atomic_ref<float>(record->speedFactor).load(); }

// A slow speed factor asks for long sleeps; they are taken in slices so
// that a new speed factor from outside takes effect within one slice and
// not only after a sleep computed from the old one.
void sleepPaced(RtkTimeShared* record, uint32_t usec, float speed) {
  while (usec > 0) {
    uint32_t slice = usec < 2 * kMinSleepUsec ? usec : kMinSleepUsec;
    RtkSleepTaskUsec(slice);
    usec -= slice;
    float now = speedOf(record);
    if (!(now == speed)) return;
  }
}

}  // namespace

uint32_t siosFloatToU32(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

void siosPace() {
  RtkTimeShared* record = g_sios.timeRecord;
  ++g_sios.ticksNoSleep;
  float s = speedOf(record);
  if (!(s == g_sios.lastSpeed)) {
    g_sios.lastSpeed = s;
    g_sios.hostAvgAcc = siosFloatToU32(static_cast<float>(g_sios.tickUsec) * s * 100.0f);
  }
  uint32_t a = siosFloatToU32(static_cast<float>(g_sios.tickHostUsec) / s);
  if (g_sios.tickUsec <= a && g_sios.ticksNoSleep <= kMaxPassesNoSleep) return;
  g_sios.ticksNoSleep = 0;
  uint32_t x = siosFloatToU32(static_cast<float>(g_sios.tickUsec) * s);
  if (s > kFastestSpeed) sleepPaced(record, x < kMinSleepUsec ? kMinSleepUsec : x, s);
}
