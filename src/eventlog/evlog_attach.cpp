// The start-up layer below cannot call the event logger; it is handed the
// entry points instead.
#include "eventlog/eventlog.h"
#include "eventlog/evlog_ports.h"
#include "startup/roottask/root_event_logger.h"

extern "C" void eventLogAttachStartup(void) {
  const RootEventLogger logger{eventLogInit, eventLogClose, eventLogLoad};
  rootSetEventLogger(&logger);
  evlogInstallPorts();
}
