#pragma once
// The event logger takes over the logbook entry points of the layers below
// it (the port of diagnostics/evlog_port.h and the ER writer of
// kernel/er_write.h). The runtime installs them before the process entry,
// so that entries written before the logbooks exist wait in the queue.
#include <stdint.h>

void evlogInstallPorts();

// The ER writer behind ER_write_string.
void evlogErWrite(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text);
