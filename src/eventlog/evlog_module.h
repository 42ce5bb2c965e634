#pragma once
// A logbook's data module in the module store: built from the logbook's
// parts (evlog_image.h) in the logbook's memory type, so that the store
// owns its memory and, for the NV memory types, its NV block under the
// store's generated file name; installed as a module object and attached
// unless the creation asks otherwise; removed again with the logbook.
#include <stdint.h>

#include "eventlog/evlog_state.h"

struct EvlogModule {
  void* image;
  uint32_t length;     // the module's total length
  MoHandle* moHandle;  // attached; null when not installed
};

// Flags EVLOG_CREATE_NO_MODULE_OBJECT. 0 with the control block set up
// (DataSize, Version 0x1020, TimeZone, DaylightSaving); 31292 when a
// module of the name exists, 31248 when the module cannot be built, the
// installation's status, 31247 when the installed module cannot be
// attached. A failed creation leaves no module behind.
uint16_t evlogCreateModule(const char* name, uint32_t flags, uint32_t ringSize, uint32_t memType, EvlogModule* out);
// Gives up the logbook's use of the module (`moHandle`, may be null),
// deinstalls it when it is installed and frees its memory: 0 or 31250.
uint16_t evlogDeleteModule(void* image, MoHandle* moHandle);

// Set by eventLogAddMoObjectRef: from then on logbooks are created as
// installed module objects.
bool evlogStarted();
void evlogSetStarted();
