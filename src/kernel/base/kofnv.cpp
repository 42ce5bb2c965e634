/*
 * Each byte is xored in before the multiplication, which wraps at the hash width; with length 0
 * the offset basis itself is returned.
 */
#include "kernel/base/kofnv.h"

uint64_t fnv1a(const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t hash = KOFNV64_OFFSET_BASIS;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * KOFNV64_PRIME;
  return hash;
}

uint32_t fnv1a32(const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t hash = KOFNV32_OFFSET_BASIS;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * KOFNV32_PRIME;
  return hash;
}
