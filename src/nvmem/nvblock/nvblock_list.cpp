// Walking the block list and naming blocks.
#include <cstring>

#include "nvmem/nvblock/nvblock_int.h"

extern "C" {

// Walks the block list in the order of insertion and hands out what a record holds. Nothing here
// takes a lock, so whoever steps through the list keeps it under NvLock; otherwise a block could
// be freed between two steps.
NvBlock* NvGetFirst(void) {
  if (!g_nv.ready) return nullptr;
  kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.blocks));
  return n ? nvBlockOfNode(n) : nullptr;
}

NvBlock* NvGetNext(NvBlock* b) {
  if (!b) return nullptr;
  kolistNode* n = kolistNext(&b->links);
  return n ? nvBlockOfNode(n) : nullptr;
}

void NvGetName(NvBlock* b, char* buffer, uint32_t length) {
  if (!b || !buffer || length == 0) return;
  strncpy(buffer, b->name, length - 1);
  buffer[length - 1] = 0;
}

uint32_t NvGetMemoryType(NvBlock* b) {
  if (!b) return NV_MEM_UNKNOWN;
  return b->memType;
}

uint16_t NvList(void* previousData, char* name, void** data, uint32_t* memType, uint32_t* size) {
  NvBlock* b = NvGetFirst();
  if (!b) return NV_E_LIST_END;
  if (previousData) {
    NvBlock* previous = nvFindByData(previousData);
    if (!previous) return NV_E_UNKNOWN_DATA;
    b = NvGetNext(previous);
    if (!b) return NV_E_LIST_END;
  }
  // Copies the whole field, so the caller's buffer needs NV_NAME_SIZE bytes however short the name
  // is.
  if (name) memcpy(name, b->name, NV_NAME_SIZE);
  if (data) *data = b->data;
  if (memType) *memType = b->memType;
  if (size) *size = b->size;
  return 0;
}

}  // extern "C"
