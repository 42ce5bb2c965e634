// Reading and writing store images wherever they are held.
#include <string.h>

#include "startup/module/vlm_int.h"

namespace {

// Bytes of [offset, offset + length) that lie inside the image's size.
uint32_t clip(const VlmEntry* e, uint32_t offset, uint32_t length) {
  if (offset >= e->size) return 0;
  // Compares with the rest of the image instead of adding offset and length, which could overflow.
  // With size 100, offset 90 and length 20 the answer is 10; the test above keeps the subtraction
  // from wrapping.
  return length < e->size - offset ? length : e->size - offset;
}

int32_t copyOut(const VlmEntry* e, const uint8_t* from, void* buffer, uint32_t offset, uint32_t length) {
  const uint32_t n = clip(e, offset, length);
  memcpy(buffer, from + offset, n);
  return static_cast<int32_t>(n);
}

int32_t readNv(VlmEntry* e, void* buffer, uint32_t offset, uint32_t length) {
  if (!e->nvBlock) return -1;
  return NvRead(e->nvBlock, buffer, offset, clip(e, offset, length), 0);
}

}  // namespace

extern "C" {

// The image in memory comes first because it may hold changes that storedCopy lacks. The count may
// be below length at the image's end and is 0 past it, so a caller that needs all bytes must
// compare.
int32_t VlmReadImage(VlmEntry* e, void* buffer, uint32_t offset, uint32_t length) {
  if (!e || !buffer) return -1;
  if (e->image) return copyOut(e, e->image, buffer, offset, length);
  if (e->storedCopy) return copyOut(e, e->storedCopy, buffer, offset, length);
  if (vlmIsPlainType(e->memType)) return -1;
  return readNv(e, buffer, offset, length);
}

int32_t VlmReadSection(VlmEntry* e, void* buffer, uint32_t offset, uint32_t length, uint32_t mode) {
  if (!e || !buffer) return -1;
  switch (mode) {
    case 1:
      return e->image ? copyOut(e, e->image, buffer, offset, length) : -1;
    case 2:
      // Mode 2 reads the kept form even while an image is in memory: storedCopy for DRAM, the
      // block for NV types.
      if (e->memType == VLM_MEM_DRAM) return e->storedCopy ? copyOut(e, e->storedCopy, buffer, offset, length) : -1;
      if (e->memType == VLM_MEM_PLAIN) return -1;
      return readNv(e, buffer, offset, length);
    default:
      return VlmReadImage(e, buffer, offset, length);
  }
}

// The length is cut to the recorded size, so a write never grows the image; a result below length
// tells of the cut.
int32_t VlmWriteImage(VlmEntry* e, const void* source, uint32_t offset, uint32_t length) {
  if (!e || !source) return -1;
  const uint32_t n = clip(e, offset, length);
  if (vlmIsPlainType(e->memType)) {
    uint8_t* to = e->image;
    if (to) {
      // For a plain entry only a write to the image sets this; one that goes to storedCopy does
      // not.
      e->changed = 1;
    } else if (!(to = e->storedCopy)) {
      return -1;
    }
    memcpy(to + offset, source, n);
    return static_cast<int32_t>(n);
  }
  if (!e->nvBlock) return -1;
  e->changed = 1;
  return NvWrite(e->nvBlock, source, offset, n);
}

}  // extern "C"
