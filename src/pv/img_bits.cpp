// Bit access into an image's current buffer and the bit normalisation of
// image descriptors.
#include <atomic>

#include "pv/img.h"
#include "pv/img_state.h"

extern "C" void imgSetBit(int32_t entry, uintptr_t base, uint32_t bitIndex, uint32_t value) {
  if (!g_img.made || entry < 0 || static_cast<uint32_t>(entry) >= g_img.entryCount) return;
  auto* word = reinterpret_cast<uint32_t*>(base + g_img.current[entry] + (bitIndex / 32) * 4);
  uint32_t bit = 1u << (bitIndex % 32);
  // Other bits of the word belong to other data points, set by other tasks.
  std::atomic_ref<uint32_t> w(*word);
  if (value) w.fetch_or(bit);
  else w.fetch_and(~bit);
}

extern "C" void imgDescNormalise(ImgDescriptor* d) {
  if (!d || d->elementType != IMG_TYPE_BIT || d->bit <= 7) return;
  d->offset += d->bit / 8;
  d->bit %= 8;
}
