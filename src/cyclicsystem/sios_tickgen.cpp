// The tick generator "TickGen": the millisecond count and the 10 ms
// service tick of simulated time, stepped from timeUsec every tick so
// that they catch up when one tick spans several milliseconds.
#include <atomic>
#include <cstddef>

#include "cyclicsystem/sios_state.h"
#include "kernel/sysstate.h"

namespace {

constexpr uint32_t kMsUsec = 1000;
constexpr uint32_t k10msUsec = 10000;

struct TickGen {
  SiosNotification* handle;
  uint32_t nextMsUsec;
  uint32_t next10msUsec;
  std::atomic<uint32_t> last10msUsec;
  std::atomic<uint32_t> msCount;
};

TickGen g_tickGen;

bool reached(uint32_t now, uint32_t boundary) { return static_cast<int32_t>(now - boundary) >= 0; }

uint8_t tick(void*) {
  uint32_t now = siosGetTimeUsec();
  while (reached(now, g_tickGen.nextMsUsec)) {
    g_tickGen.nextMsUsec += kMsUsec;
    g_tickGen.msCount.fetch_add(1);
  }
  while (reached(now, g_tickGen.next10msUsec)) {
    g_tickGen.last10msUsec.store(g_tickGen.next10msUsec);
    g_tickGen.next10msUsec += k10msUsec;
    // The block is packed but this field is naturally aligned (sysstate.h).
    auto* block = static_cast<unsigned char*>(*GetRpsAnchorAddress(0));
    auto* count = reinterpret_cast<uint32_t*>(block + offsetof(SysStateBlock, tick10msCount));
    std::atomic_ref<uint32_t>(*count).fetch_add(1);
    if (auto release = siosWatchdogOps()->releaseServiceWdg) release();
  }
  return 1;
}

void stateChanged(void*, uint32_t state) {
  if (state != SIOS_STATE_STOPPED) return;
  if (auto stopped = siosWatchdogOps()->onSchedulerStopped) stopped();
}

}  // namespace

void siosTickGenReset() {
  g_tickGen.handle = nullptr;
  g_tickGen.nextMsUsec = 0;
  g_tickGen.next10msUsec = 0;
  g_tickGen.last10msUsec.store(0);
  g_tickGen.msCount.store(0);
}

extern "C" int32_t TickGenInit(void) {
  int32_t status = siosSubscribeNotification("TickGen", 7, tick, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0,
                                             0, 0, &g_tickGen.handle);
  if (status != 0) return status;
  uint64_t before, after;
  uint32_t now;
  do {
    siosGetTickTime(&before);
    now = siosGetTimeUsec();
    siosGetTickTime(&after);
  } while (before != after);
  g_tickGen.nextMsUsec = now + kMsUsec;
  g_tickGen.next10msUsec = now + k10msUsec;
  // last10msUsec starts at the start time: the in-tick reading then
  // counts from there until the first boundary.
  g_tickGen.last10msUsec.store(now);
  status = siosSetStateCallback(g_tickGen.handle, stateChanged, nullptr);
  if (status != 0) return status;
  return siosActivateNotification(g_tickGen.handle);
}

extern "C" uint32_t IoSchedulerReadMsec(void) { return g_tickGen.msCount.load(); }

extern "C" uint32_t IoSchedulerReadUsecInTick(void) {
  for (;;) {
    uint32_t t = siosGetTimeUsec();
    uint32_t value = (t - g_tickGen.last10msUsec.load()) + static_cast<uint32_t>(siosGetDelayUsec());
    if (siosGetTimeUsec() == t) return value;
  }
}
