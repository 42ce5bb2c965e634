// The data-type mutex: a caller holds the scheduler at the start of a
// tick, so that the scheduler's state stands still from the half-tick
// phase of one tick until the release.
#include "cyclicsystem/sios_state.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kHalfTickBit = 0x80;

}  // namespace

extern "C" int32_t siosTakeDataTypeMutex(void) {
  if (g_sios.dtmxLock == 0) return SIOS_DTMX;
  for (;;) {
    RtkEnterCriticalSection(g_sios.dtmxLock);
    // Once the empty job is done the scheduler is between two passes.
    siosQueueJob(g_sios.ownClient, nullptr, nullptr, 0);
    g_sios.dtmxHeld.store(1);
    if (siosGetState() & kHalfTickBit) return SIOS_DTMX;
    g_sios.dtmxHeld.store(0);
    RtkLeaveCriticalSection(g_sios.dtmxLock);
  }
}

extern "C" int32_t siosReleaseDataTypeMutex(void) {
  g_sios.dtmxHeld.store(0);
  if (g_sios.dtmxLock != 0) RtkLeaveCriticalSection(g_sios.dtmxLock);
  return SIOS_DTMX;
}
