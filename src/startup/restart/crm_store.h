#pragma once
// Where the restart-control memory keeps its 64 bytes between runs. The
// NV block layer is the intended home (block "crm.nvs", memory type 240);
// until it is part of the runtime the bytes live in the host file
// "crm.nvs" of the instance directory (the working directory).
#include <stdbool.h>
#include <stdint.h>

#define CRM_BLOCK_NAME "crm.nvs"
#define CRM_BLOCK_SIZE 64u

// Loads the bytes; without a usable copy (none, or one of another size)
// they are all zero, as in a block made new. False when the storage cannot
// be reached at all.
bool crmStoreLoad(uint8_t* bytes);
// Writes all bytes. `sync`: the write has reached the medium on return.
bool crmStoreSave(const uint8_t* bytes, bool sync);
