// Where each kind of notification places its start, output and check in
// the period and in the tick.
#include "cyclicsystem/sios_state.h"

namespace {

struct Place {
  uint32_t phase;
  uint32_t atTicks;
};

constexpr uint32_t kHalfTickPhase = 128;
// The due queue compares due times as signed 32-bit differences in 1/256
// tick, so period plus offset must stay below 2^31 / 256 ticks.
constexpr int64_t kTicksMax = (int64_t{1} << 23) - 1;

void place(SiosSub* sub, Place at) {
  if (!sub->callback) return;
  sub->phase = at.phase;
  sub->offset = at.atTicks * 256;
}

}  // namespace

bool siosTimingFits(int32_t periodTicks, int32_t offsetTicks, int32_t outputOffsetTicks) {
  if (periodTicks <= 0 || offsetTicks < 0 || outputOffsetTicks < 0) return false;
  int64_t later = periodTicks > outputOffsetTicks ? periodTicks : outputOffsetTicks;
  return int64_t{periodTicks} + offsetTicks + later + 1 <= kTicksMax;
}

bool siosLayoutNotification(SiosNotification* n, uint32_t kind, uint32_t p, uint32_t o, uint32_t q) {
  uint32_t odd = (p & 1) ? kHalfTickPhase : 0;
  uint32_t early = q != 0 ? 51 : 179;
  Place none{0, 0};
  Place start = none, output = none, check = none;
  bool checkOn = true;
  switch (kind) {
    case 0: check = {35, o}; break;
    case 1: start = {41, o}; check = {early, o + q}; break;
    case 2:
    case 9: start = {93, o}; output = {230, o + q}; check = {87, o + p}; checkOn = false; break;
    case 3: check = {75, o}; break;
    case 4: start = {9, o}; check = {early, o + q}; break;
    case 5: check = {75 + odd, o + p / 2}; break;
    case 6: {
      uint32_t startAt = o + p / 2;
      start = {93 + odd, startAt};
      output = {230, o + q > startAt ? o + q : startAt};
      check = {87, o + p};
      checkOn = false;
      break;
    }
    case 7: start = {93, o}; output = {102, o + q}; check = {87, o + p}; checkOn = false; break;
    case 10: start = {29, o}; check = {23, o + p}; break;
    default: return false;
  }
  place(&n->start, start);
  place(&n->output, output);
  place(&n->check, check);
  if (checkOn) n->offCount.store(0);
  return true;
}
