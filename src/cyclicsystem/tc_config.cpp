// Configuration of a cyclic class from the registry and its checks.
#include <cstdio>
#include <cstring>

#include "configuration/koreg.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/tc_state.h"
#include "kernel/er_write.h"
#include "kernel/rtk_task.h"
#include "kernel/sysstate.h"

namespace {

constexpr uint8_t kBootDiagnosis = 0x20;

struct Violation {
  uint8_t param;
  uint16_t code;
};
// Indexed by class number; 0 stands for a name without a number.
constexpr Violation kViolations[TC_CYCLIC_MAX + 1] = {
    {0, 0}, {151, 9124}, {152, 9125}, {153, 9126}, {154, 9127}, {155, 9060}, {156, 9061}, {157, 9062}, {158, 9063},
};

bool hasKey(const char* path) {
  KORegPathHandle handle = nullptr;
  if (KORegOpenPath(KOREG_ROOT, path, '/', nullptr, &handle) != KOREG_OK) return false;
  KORegClosePath(handle);
  return true;
}

// The parent key under which the class's values live, or null when
// neither "CYCLICSYSTEM/TASKCLASSES" nor "CYCLICSYSTEM" has its sub-key.
const char* parentOf(const char* name) {
  static const char* const kParents[] = {"CYCLICSYSTEM/TASKCLASSES", "CYCLICSYSTEM"};
  char path[96];
  for (const char* parent : kParents) {
    std::snprintf(path, sizeof path, "%s/%s", parent, name);
    if (hasKey(path)) return parent;
  }
  return nullptr;
}

class ClassKeys {
 public:
  ClassKeys(const char* name) : name_(name), parent_(parentOf(name)) {}
  int32_t read(const char* key, int32_t defaultValue) const {
    if (!parent_) return -1;
    char path[128];
    std::snprintf(path, sizeof path, "%s/%s/%s", parent_, name_, key);
    return KORegDirectGetLong(path, defaultValue);
  }

 private:
  const char* name_;
  const char* parent_;
};

void reportCheck(const TcRecord* r, uint32_t errorNumber, uint32_t value, const char* text) {
  ER_write_string(errorNumber, (static_cast<uint32_t>(r->number) << 16) | value, ER_TYPE_WARNING, 0,
                  text);
}

uint8_t bootMode() {
  auto* block = static_cast<const SysStateBlock*>(*GetRpsAnchorAddress(0));
  return block ? block->bootMode : 0;
}

}  // namespace

int32_t tcReadConfig(TcRecord* r) {
  ClassKeys keys(r->name);
  uint32_t tick = siosGetTickUsec();
  r->tickUsec = tick;
  r->priority = static_cast<uint16_t>(keys.read("Priority", -1));
  r->stack = static_cast<uint32_t>(keys.read("Stack", 2048));
  int32_t cycle = keys.read("CycleTime", 10000);
  int32_t tolerance = keys.read("Tolerance", 10000);
  int32_t defaultInput = tick ? static_cast<int32_t>(tick * (static_cast<uint32_t>(cycle) / (2 * tick))) : 0;
  int32_t input = keys.read("InputDisplacement", defaultInput);
  int32_t output = keys.read("OutputDisplacement", 0);
  r->minimalInputLatency = static_cast<uint32_t>(keys.read("MinimalInputLatency", 0));
  r->outputCycleTrigger = static_cast<uint8_t>(keys.read("IsOutputCycleTrigger", 0));

  int32_t idleTime = KORegDirectGetLong("CYCLICSYSTEM/IDLETIME/IdleTime", 1000);
  int32_t firstAffected = KORegDirectGetLong("CYCLICSYSTEM/IDLETIME/FirstTaskClassAffected", 2);
  uint8_t notFound = 0;
  r->idlePriority = (r->number >= firstAffected && cycle >= idleTime) ? GetObjectPriority("TcIdle", &notFound) : 0;

  if (r->number <= TC_CYCLIC_MAX) {
    r->excParam = kViolations[r->number].param;
    r->excCode = kViolations[r->number].code;
  }
  std::memcpy(r->cfgName, r->name, TC_NAME_MAX);

  // Every check runs so that each failure gets its own logbook entry. A
  // cycle time of 0 is refused with the cycle check: the period would be
  // zero ticks and the tolerance check would divide by it.
  bool cycleOk = cycle > 0 && tick && cycle % static_cast<int32_t>(tick) == 0;
  if (!cycleOk) reportCheck(r, TC_E_CONFIG, static_cast<uint32_t>(cycle), "cycle % systemtick <> 0");
  bool inputOk = input >= 0 && tick && input % static_cast<int32_t>(tick) == 0;
  if (!inputOk) reportCheck(r, TC_E_CONFIG, static_cast<uint32_t>(input), "input-displ. % systemtick <> 0");
  // On a half tick, within one microsecond below or above.
  bool outputOk = output >= 0 && tick &&
                  !((2u * static_cast<uint32_t>(output)) % tick > 1 && (2u * static_cast<uint32_t>(output) + 2) % tick > 1);
  if (!outputOk) reportCheck(r, TC_E_CONFIG, static_cast<uint32_t>(output), "output-displ. % (systemtick/2) <> 0");
  bool toleranceOk = tolerance >= 0 && (cycle <= 0 || tolerance % cycle == 0);
  if (!toleranceOk) {
    reportCheck(r, TC_E_CONFIG, static_cast<uint32_t>(tolerance), "tolerance % cycle <> 0");
    if (bootMode() == kBootDiagnosis && tolerance >= 0 && cycle > 0) {
      tolerance = (tolerance / cycle + 1) * cycle;
      toleranceOk = true;
    }
  }
  r->cycleTime = static_cast<uint32_t>(cycle);
  r->tolerance = static_cast<uint32_t>(tolerance);
  r->inputDisplacement = static_cast<uint32_t>(input);
  r->outputDisplacement = static_cast<uint32_t>(output);

  if (tolerance != 0 && r->outputCycleTrigger) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6s: tolerance <> 0", r->name);
    reportCheck(r, TC_W_TOLERANCE_TRIGGER, static_cast<uint32_t>(tolerance), text);
  }
  // The warning never overrides a failed check: a class with a bad cycle
  // or displacement would be scheduled with nonsense periods.
  return (cycleOk && inputOk && outputOk && toleranceOk) ? 0 : TC_E_CONFIG;
}

extern "C" uint32_t tcGetInitExitStack(void) {
  uint32_t largest = 0;
  KORegIterateSubKeys(
      KOREG_ROOT, "CYCLICSYSTEM/TASKCLASSES", '/', 0,
      [](KORegHandle, const char* name, void* user) -> int {
        char path[128];
        std::snprintf(path, sizeof path, "CYCLICSYSTEM/TASKCLASSES/%s/Stack", name);
        auto* best = static_cast<uint32_t*>(user);
        int32_t stack = KORegDirectGetLong(path, 0);
        if (stack > 0 && static_cast<uint32_t>(stack) > *best) *best = static_cast<uint32_t>(stack);
        return 1;
      },
      &largest);
  return largest;
}
