// Cycle times of devices in whole system ticks.
#include "cyclicsystem/sios.h"
#include "diagnostics/evlog_port.h"
#include "pv/img.h"

namespace {

constexpr uint32_t kCycleChangedWarning = 0x80302909u;

}  // namespace

extern "C" uint32_t imgCycleToTicks(uint32_t cycleUsec, const char* name) {
  uint32_t tick = siosGetTickUsec();
  // Without a configured tick there is nothing to divide by.
  if (tick == 0) return 1;
  uint32_t ticks = cycleUsec / tick;
  if (ticks == 0) ticks = 1;
  if (static_cast<uint64_t>(ticks) * tick != cycleUsec) {
    evlogPortWriteText(0, kCycleChangedWarning, "%s: %d -> %d", name ? name : "", static_cast<int>(cycleUsec),
                       static_cast<int>(ticks * tick));
  }
  return ticks;
}
