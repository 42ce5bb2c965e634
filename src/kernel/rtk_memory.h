#pragma once
// Kernel memory functions: zeroed heap blocks for loaded modules and the
// runtime, page-aligned and aligned blocks, and the memory figures of the
// host. All are thread-safe (the C library heap locks itself).
#include <stddef.h>
#include <stdint.h>

#include "kernel/rtk_status.h"

enum {
  RTK_E_NO_MEMORY = 25061,  // memory exhausted (or nowhere to put the block)
  RTK_E_FREE_NULL = 25062,  // null pointer freed
};

#ifdef __cplusplus
extern "C" {
#endif

// `size` zeroed bytes (0 gives a valid block too); `flags` are accepted and
// ignored. RTK_E_NO_MEMORY with *pointer null when the heap is exhausted,
// and also for a null `pointer` (nothing is allocated then).
RtkStatus RtkAllocateMemory(uint32_t size, uint32_t flags, void** pointer);
RtkStatus RtkFreeMemory(void* pointer);

// total = the process's working set + the host's available physical memory
// (capped at 0xFFFFFFFF), free = largestFree = total - working set; all 0
// when the host does not answer. Null outputs are skipped. Answers 0.
RtkStatus RtkGetMemoryInfo(uint32_t* total, uint32_t* free, uint32_t* largestFree);
// The host's installed physical memory in bytes (0 when the host does not
// answer). Answers 0.
RtkStatus RtkGetInstalledMemory(uint64_t* bytes);

// `size` rounded up to whole 4096-byte pages, aligned to 4096. *roundedSize
// (when not null) gets the rounded size, or 0 when nothing was allocated
// (also for a size whose rounding would overflow). Free with ko_page_free.
void* ko_page_malloc(size_t size, size_t* roundedSize);
void ko_page_free(void* pointer);

// `size` bytes aligned to `alignment`, a power of two; null for any other
// alignment or when memory is short. Free with ko_aligned_free.
void* ko_aligned_malloc(size_t size, size_t alignment);
void ko_aligned_free(void* pointer);

#ifdef __cplusplus
}
#endif
