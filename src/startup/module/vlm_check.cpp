/*
 * Decides whether an image may be used, and sorts memory types into NV and plain ones; an unknown
 * type is neither.
 */
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/vlm_int.h"

uint16_t vlmCheckImage(const void* image, uint32_t size) {
  // Comes first because the checksum call is given no size to bound itself by.
  const uint16_t status = MO_chk_image(image, size);
  if (status != 0) return status;
  uint8_t ok = 0;
  // Without repair: a wrong sum is a damaged image, not a stale table.
  const uint16_t sums = MO_chk_checksum(const_cast<void*>(image), 0, &ok);
  if (sums != 0) return sums;
  return ok ? 0 : MO_E_BLOCK;
}

bool vlmIsNvType(uint32_t memType) {
  return memType == VLM_MEM_SYSROM || memType == VLM_MEM_USERROM || memType == VLM_MEM_USERRAM ||
         memType == VLM_MEM_TRSFMEM;
}

bool vlmIsPlainType(uint32_t memType) { return memType == VLM_MEM_DRAM || memType == VLM_MEM_PLAIN; }
