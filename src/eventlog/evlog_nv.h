#pragma once
// A logbook module's storage: an NV block of the logbook's memory type
// named after the logbook, so that the module comes back after a restart;
// memory type 65 ("DRAM") is plain memory without NV backing. The flush
// hands the NV flusher only the bytes that changed since the last flush.
#include <stdint.h>

#include "eventlog/evlog_state.h"
#include "nvmem/nvblock/nvblock.h"

uint16_t evlogModuleCreate(const char* name, uint32_t ringSize, uint32_t memType, void** image);
uint16_t evlogModuleRemove(void* image, uint32_t memType);
// Registers the flush callback for the module's NV block.
bool evlogNvRegister(EventLogState* state);

// Builds the copy list from a snapshot of the module (at most 3 entries):
// the whole module after a run over the save offset, else the ring bytes
// written since the last flush and the control block. Answers the count.
int32_t createSaveModule(EventLogState* state, NvFlushSegment* segments);
// The flush buffer: the snapshot that the entries point into.
const uint8_t* evlogFlushBuffer();
