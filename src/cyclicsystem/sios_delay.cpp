// The in-tick measurement: microseconds since the start of the current
// pass from the host's high-resolution counter, scaled with integer
// arithmetic only (shift, precision shift, counts per 10 ns).
#include "cyclicsystem/sios_state.h"
#include "kernel/rtk_time.h"

namespace {

constexpr uint64_t kScaledMax = 10737418;  // 0xA3D70A
constexpr uint64_t kPrecMax = (1u << 29) - 1;

uint64_t atLeastOne(uint64_t v) { return v ? v : 1; }

}  // namespace

uint32_t siosSampleCounter() {
  uint64_t counter = 0;
  RtkGetHostTimingOps()->read(&counter);
  return static_cast<uint32_t>(counter >> g_sios.cntShift);
}

void siosCalibrate(uint32_t tickUsec) {
  uint64_t f = perfCountsPerMs();
  uint32_t shift = 0;
  uint64_t fs, ft;
  // 64-bit and bounded: a long tick needs shifts whose divisors no longer
  // fit 32 bits.
  for (;; ++shift) {
    uint64_t unit = uint64_t{1} << shift;
    fs = (f + unit / 2) / unit;
    ft = ((f + 1000 * unit / 2) / (1000 * unit)) * tickUsec;
    if ((fs <= kScaledMax && ft <= kScaledMax) || shift == 40) break;
  }
  uint32_t d = 1;
  if (fs <= (1u << 28) - 1) {
    uint64_t e = atLeastOne((2 * fs + 50000) / 100000);
    while (fs <= kPrecMax / e && ft <= (kPrecMax >> d) && ft <= kPrecMax / e) {
      ++d;
      e = atLeastOne(((fs << d) + 50000) / 100000);
      if (fs > (kPrecMax >> d)) break;
    }
  }
  g_sios.cntShift = shift;
  g_sios.precShift = d - 1;
  g_sios.cntPer10ns = static_cast<uint32_t>(((fs << g_sios.precShift) + 50000) / 100000);
}

extern "C" int32_t siosGetDelayUsec(void) {
  int32_t per10ns = static_cast<int32_t>(g_sios.cntPer10ns);
  // Not calibrated before siosStart: no pass has started either.
  if (per10ns <= 0) return 0;
  uint32_t elapsed = (siosSampleCounter() - g_sios.passStartCnt.load(std::memory_order_acquire)) << g_sios.precShift;
  int32_t units = static_cast<int32_t>(elapsed) / per10ns;
  return (units + 50) / 100;
}
