#include "eventlog/evlog_ports.h"

#include "diagnostics/evlog_port.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "kernel/er_write.h"

namespace {

uint16_t writeAscii(uintptr_t handle, uint32_t eventId, const char* text) {
  return evlogWrite(handle, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, text, eventId, 0, EVLOG_KIND_TEXT,
                    nullptr);
}

}  // namespace

// Only the table can hold a logbook for an index: a logbook gets its
// predefined index when it is entered there.
extern "C" EventLogHandle eventLogIdToHandle(uint32_t index) {
  EventLogHandle handle = evlogPredefined(index);
  return evlogStateOf(handle) ? handle : 0;
}

void evlogInstallPorts() {
  const EvlogPortHooks hooks{eventLogIdToHandle, writeAscii};
  evlogPortSetHooks(&hooks);
  ER_setWriteHook(evlogErWrite);
}
