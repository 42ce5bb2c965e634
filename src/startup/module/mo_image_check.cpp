#include <string.h>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

namespace {

// The long name must start inside the image before the block table and
// end there, within its 255 characters.
bool longNameInside(const MoImageLayout& layout) {
  const uint8_t* p = layout.base;
  if (p[4] != MO_LONG_NAME_MARK) return true;
  const uint32_t at = 4 + (moGetLong(p + 8) & 0xFFFFFFu);
  if (at >= layout.tableStart) return false;
  uint32_t room = layout.tableStart - at;
  if (room > MO_LONG_NAME_MAX + 1) room = MO_LONG_NAME_MAX + 1;
  return memchr(p + at, 0, room) != nullptr;
}

}  // namespace

uint16_t MO_chk_image(const void* image, uint32_t size) {
  if (!image || size < MO_HEADER_SIZE) return MO_E_IMAGE;
  const auto* p = static_cast<const uint8_t*>(image);
  if (moGetWord(p) != MO_MAGIC || MO_hdr_checksum(p) != moGetWord(p + 30)) return MO_E_IMAGE;
  if (moGetLong(p + 14) != size) return MO_E_END;
  MoImageLayout layout;
  if (uint16_t status = moImgLayout(image, &layout)) return status;
  // Section i ends where section i + 1 begins, so words that stand in
  // order inside [36 + 4N, T] rule out overlap as well.
  for (uint32_t i = 0; i < layout.sectionCount; ++i) {
    uint32_t start, end;
    if (uint16_t status = moImgSection(layout, i, &start, &end)) return status;
  }
  const uint32_t end = moGetLong(p + 32 + 4 * layout.sectionCount);
  if (end < layout.offsetTableEnd || end > layout.tableStart) return MO_E_OFFSET;
  return longNameInside(layout) ? 0 : MO_E_OFFSET;
}
