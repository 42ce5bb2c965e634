// Buffer sets: the buffers of one image, one zeroed aligned block.
#include <cstddef>
#include <cstring>

#include "kernel/rtk_memory.h"
#include "pv/img.h"

struct ImgBufSet {
  uint32_t length;
  uint32_t count;
  void* data;
  void** buffers;  // count addresses, then count mapped addresses
};

namespace {

constexpr uint32_t kAlign = 64;
constexpr uint32_t kAlignLarge = 256;

}  // namespace

extern "C" ImgBufSet* imgBufSetCreate(const char*, uint32_t length, uint32_t count) {
  if (length == 0 || count == 0) return nullptr;
  // Only a single buffer of 256 bytes or more gets the larger alignment.
  uint32_t align = count == 1 && length >= kAlignLarge ? kAlignLarge : kAlign;
  // Each buffer's length is rounded up so that its successor starts aligned: length 100 with count
  // 3 gives 128 bytes each and 384 in total. The 64-bit arithmetic keeps the limit check below
  // from seeing a wrapped value.
  uint64_t each = (uint64_t{length} + align - 1) / align * align;
  uint64_t total = each * count;
  uint64_t header = sizeof(ImgBufSet) + 2ull * count * sizeof(void*);
  if (total > UINT32_MAX || header > UINT32_MAX) return nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(static_cast<uint32_t>(header), 0, &memory) != RTK_OK) return nullptr;
  auto* set = static_cast<ImgBufSet*>(memory);
  set->data = ko_aligned_malloc(static_cast<size_t>(total), align);
  if (!set->data) {
    RtkFreeMemory(set);
    return nullptr;
  }
  std::memset(set->data, 0, static_cast<size_t>(total));
  set->length = length;
  set->count = count;
  // Both address arrays lie directly behind the struct in the same allocation, so freeing the set
  // frees them too; only the data block needs its own release.
  set->buffers = reinterpret_cast<void**>(set + 1);
  for (uint32_t i = 0; i < count; ++i) {
    void* buffer = static_cast<unsigned char*>(set->data) + i * each;
    // The simulator's address mapping is the identity.
    set->buffers[i] = set->buffers[count + i] = buffer;
  }
  return set;
}

extern "C" void imgBufSetDestroy(ImgBufSet* set) {
  if (!set) return;
  ko_aligned_free(set->data);
  RtkFreeMemory(set);
}

extern "C" void** imgBufSetGetSlots(ImgBufSet* set) { return set ? set->buffers : nullptr; }
