#include "kernel/rtk_memory.h"

#include <cstdint>
#include <cstdlib>

#include "host/host_memory.h"

namespace {

constexpr size_t kPageSize = 4096;

// `size` rounded up to a multiple of `alignment` (a power of two), or
// false when that does not fit in a size_t.
bool roundUp(size_t size, size_t alignment, size_t* rounded) {
  if (size > SIZE_MAX - (alignment - 1)) return false;
  *rounded = (size + alignment - 1) & ~(alignment - 1);
  return true;
}

}  // namespace

RtkStatus RtkAllocateMemory(uint32_t size, uint32_t, void** pointer) {
  if (!pointer) return RTK_E_NO_MEMORY;
  // calloc(0) may answer null; a request of 0 bytes still gets a block
  // that RtkFreeMemory accepts.
  *pointer = std::calloc(size == 0 ? 1 : size, 1);
  if (!*pointer) return RTK_E_NO_MEMORY;
  return RTK_OK;
}

RtkStatus RtkFreeMemory(void* pointer) {
  if (!pointer) return RTK_E_FREE_NULL;
  std::free(pointer);
  return RTK_OK;
}

RtkStatus RtkGetMemoryInfo(uint32_t* total, uint32_t* free, uint32_t* largestFree) {
  uint64_t workingSet = 0, available = 0;
  uint32_t totalBytes = 0, freeBytes = 0;
  if (hostMemoryStatus(&workingSet, &available)) {
    uint64_t sum = workingSet + available;
    totalBytes = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    freeBytes = workingSet >= totalBytes ? 0 : totalBytes - static_cast<uint32_t>(workingSet);
  }
  if (total) *total = totalBytes;
  if (free) *free = freeBytes;
  if (largestFree) *largestFree = freeBytes;
  return RTK_OK;
}

RtkStatus RtkGetInstalledMemory(uint64_t* bytes) {
  uint64_t kilobytes = 0;
  if (!hostInstalledMemoryKb(&kilobytes)) kilobytes = 0;
  if (bytes) *bytes = kilobytes * 1024u;
  return RTK_OK;
}

void* ko_page_malloc(size_t size, size_t* roundedSize) {
  size_t rounded = 0;
  void* block = roundUp(size, kPageSize, &rounded) ? std::aligned_alloc(kPageSize, rounded) : nullptr;
  if (roundedSize) *roundedSize = block ? rounded : 0;
  return block;
}

void ko_page_free(void* pointer) { std::free(pointer); }

void* ko_aligned_malloc(size_t size, size_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  size_t rounded;
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (!roundUp(size, alignment, &rounded)) return nullptr;
  return std::aligned_alloc(alignment, rounded);
}

void ko_aligned_free(void* pointer) { std::free(pointer); }
