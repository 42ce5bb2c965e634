#include "eventlog/evlog_ports.h"

#include "diagnostics/evlog_port.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "eventlog/kolog.h"
#include "exception/exc_data.h"
#include "kernel/er_write.h"

// Only the table can hold a logbook for an index: a logbook gets its
// predefined index when it is entered there.
extern "C" EventLogHandle eventLogIdToHandle(uint32_t index) {
  EventLogHandle handle = evlogPredefined(index);
  return evlogStateOf(handle) ? handle : 0;
}

void evlogInstallPorts() {
  const EvlogPortHooks hooks{eventLogIdToHandle, eventLogWriteAscii};
  evlogPortSetHooks(&hooks);
  ER_setWriteHook(evlogErWrite);
  excSetDataRecordWriter(ER_write_data);
}
