// A producer's slot masks: which of its buffers consumers may still read.
#include "kernel/rtk_memory.h"
#include "pv/img.h"
#include "pv/img_state.h"

namespace {

constexpr uint32_t kHeaderWords = 2;

}  // namespace

extern "C" uint32_t* imgSlotMaskCreate(int32_t slotCount) {
  if (slotCount <= 0) return nullptr;
  void* memory = nullptr;
  uint64_t bytes = (uint64_t{kHeaderWords} + static_cast<uint32_t>(slotCount)) * sizeof(uint32_t);
  if (bytes > UINT32_MAX || RtkAllocateMemory(static_cast<uint32_t>(bytes), 0, &memory) != RTK_OK) return nullptr;
  auto* array = static_cast<uint32_t*>(memory);
  array[0] = array[1] = static_cast<uint32_t>(slotCount);
  return array;
}

extern "C" void imgSlotMaskDestroy(uint32_t* array) {
  if (array) RtkFreeMemory(array);
}

extern "C" int32_t imgSlotMaskAlloc(uint32_t* array) {
  if (!array) return -1;
  uint32_t* masks = array + kHeaderWords;
  for (uint32_t i = array[0]; i-- > 0;) {
    if (masks[i] == 0) {
      // The owned mark is bit 31. Consumer bits stop at bit 30, so the mark never collides with
      // one, and the non-zero mask keeps the slot from being handed out again.
      masks[i] = IMG_SLOT_OWNED;
      return static_cast<int32_t>(i);
    }
  }
  if (g_img.notify) g_img.notify();
  return -1;
}

extern "C" void imgSlotMaskSet(uint32_t* array, int32_t slot, uint32_t mask) {
  if (!array || slot < 0 || static_cast<uint32_t>(slot) >= array[0]) return;
  uint32_t* masks = array + kHeaderWords;
  // A consumer named in the mask has moved on to this slot, so its bit leaves the others first.
  // With masks 0, 3 and owned, setting slot 2 to 1 leaves 0, 2 and 1. The plain store also ends
  // ownership, and a mask of 0 frees the slot at once.
  for (uint32_t i = 0; i < array[0]; ++i) masks[i] &= ~mask;
  masks[slot] = mask;
}
