/*
 * Turns the raw header of a module image into bounds that the other image functions can work
 * within. moImgLayout has to succeed first, because the section and extension lookups read the
 * offset table through the layout it fills and do not check the header again.
 */
#include "startup/module/mo_image_layout.h"

#include "startup/module/mo_image.h"

uint16_t moImgLayout(const void* image, MoImageLayout* layout) {
  if (!image) return MO_E_IMAGE;
  const auto* p = static_cast<const uint8_t*>(image);
  if (moGetWord(p) != MO_MAGIC) return MO_E_IMAGE;
  const uint32_t total = moGetLong(p + 14);
  if (total < MO_HEADER_SIZE) return MO_E_IMAGE;
  const uint32_t blocks = moBlockCount(total);
  const bool hasTable = !(p[23] & MO_OPT_NO_BLOCK_TABLE);
  layout->base = p;
  layout->total = total;
  layout->blockCount = blocks;
  // L = 1024 gives 2 blocks and T = 1024 - 8 = 1016.
  layout->tableStart = hasTable ? total - 4 * blocks : total;
  layout->sectionCount = p[13];
  layout->offsetTableEnd = 36 + 4 * layout->sectionCount;
  return layout->offsetTableEnd <= layout->tableStart ? 0 : MO_E_OFFSET;
}

uint16_t moImgSection(const MoImageLayout& layout, uint32_t section, uint32_t* start, uint32_t* end) {
  if (section >= layout.sectionCount) return MO_E_SECTION;
  // The table holds N + 1 words, so the last section also has an end word: N = 2 puts them at 32,
  // 36 and 40.
  const uint32_t first = moGetLong(layout.base + 32 + 4 * section);
  const uint32_t last = moGetLong(layout.base + 36 + 4 * section);
  if (first < layout.offsetTableEnd || first > last || last > layout.tableStart) return MO_E_OFFSET;
  *start = first;
  *end = last;
  return 0;
}

std::string_view moImgHeaderExt(const MoImageLayout& layout) {
  const uint32_t first = moGetLong(layout.base + 32);
  const uint32_t tableEnd = layout.offsetTableEnd;
  // A gap of exactly 36 bytes is what modules without an extension carry.
  if (first <= tableEnd || first == tableEnd + 36 || first > layout.tableStart) return {};
  return {reinterpret_cast<const char*>(layout.base) + tableEnd, first - tableEnd};
}
