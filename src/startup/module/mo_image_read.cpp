/*
 * Resolves a section number and offset to an address or length, with the bounds read afresh from
 * the header on each call.
 */
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

uint16_t MO_read(void* image, uint8_t section, uint32_t offset, void** address) {
  MoImageLayout layout;
  if (uint16_t status = moImgLayout(image, &layout)) return status;
  uint32_t start, end;
  if (uint16_t status = moImgSection(layout, section, &start, &end)) return status;
  // Summed in 64 bits, so a large offset cannot wrap back into the image.
  const uint64_t at = (uint64_t)start + offset;
  // Offset 0 is accepted even for an empty section: with start = end = 100, offset 0 passes and
  // offset 1 fails.
  if (at >= layout.total || (offset != 0 && at >= end)) return MO_E_OFFSET;
  if (address) *address = static_cast<uint8_t*>(image) + at;
  return 0;
}

uint16_t MO_section_lng(const void* image, uint8_t section, uint32_t* length) {
  MoImageLayout layout;
  if (uint16_t status = moImgLayout(image, &layout)) return status;
  uint32_t start, end;
  if (uint16_t status = moImgSection(layout, section, &start, &end)) return status;
  if (length) *length = end - start;
  return 0;
}

uint8_t MO_get_checksum_option(const void* image) {
  return image ? static_cast<const uint8_t*>(image)[23] : 0;
}
