#pragma once
// Kernel shared memory (object type 10): a named block of memory that tasks
// of this process map into their view. The block is private to the
// process: two instances creating the same name get two blocks. Its
// contents live from creation (zeroed) until deletion, across unmapping
// and mapping again. The record keeps the view of the last map; unmapping
// ends that view.
#include <stdint.h>

#include "kernel/rtk_object.h"

enum {
  RTK_E_SHM_CREATE = 25063,  // null output, size 0 or host failure
  RTK_E_SHM_MAP = 25065,     // mapping failed
  RTK_E_SHM_UNMAP = 25066,   // unmapping failed or no view is mapped
};

#ifdef __cplusplus
extern "C" {
#endif

RtkStatus RtkCreateSharedMemory(const char* name, uint32_t size, RtkIdent* ident);
RtkStatus RtkMapSharedMemory(RtkIdent ident, void** address);
RtkStatus RtkUnmapSharedMemory(RtkIdent ident);
// A view still mapped stays valid until it is unmapped.
RtkStatus RtkDeleteSharedMemory(RtkIdent ident);

#ifdef __cplusplus
}
#endif
