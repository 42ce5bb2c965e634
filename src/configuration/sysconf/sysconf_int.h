#pragma once
// Shared inside the registry saver.
#include <stdint.h>

#include "configuration/sysconf/koreg_nvstore.h"

// The installed storage table, or null.
const KORegNvStore* sysconfStore();
void sysconfTrace(const char* line);

// The saver's view of "koreg.nvs": none while data is null.
struct SysconfBlock {
  uint8_t* data;
  uint32_t size;
};

// One save of the NV values into `block`; false when the block's memory
// type has no memory at all and saving has to stop.
bool sysconfNvSave(SysconfBlock* block);
