#pragma once
// How a logbook reaches non-volatile memory: the NV flusher calls
// evlogNvCallback for the module's NV block, which hands it the bytes that
// changed since the last flush, copied out of a snapshot of the module.
// Memory type 65 ("DRAM") has no NV backing and is never flushed.
#include <stdint.h>

#include "eventlog/evlog_state.h"
#include "nvmem/nvblock/nvblock.h"

// Registers evlogNvCallback for the module's NV block.
bool evlogNvRegister(EventLogState* state);

// The NV flusher's callback, `user` being the logbook's handle: with a
// copy list it attaches the module for the time of the flush and builds
// the list (createSaveModule); without one the flush has ended and the
// module is detached. -1 for a handle that is no longer valid.
int32_t evlogNvCallback(void* user, NvFlushSegment* segments);

// Builds the copy list from a snapshot of the module in the flush buffer
// that all logbooks share (at least 307200 bytes): the whole module after
// a run over the save offset, else the ring bytes written since the last
// flush and the control block (at most 3 entries). Answers the count.
int32_t createSaveModule(EventLogState* state, NvFlushSegment* segments);
