#pragma once
// The bounds every image function works within, read from the header of an
// image that holds the header's total length L. Internal to the module
// image functions.
#include <stdint.h>

#include <string_view>

struct MoImageLayout {
  const uint8_t* base;
  uint32_t total;         // L
  uint32_t tableStart;    // T: start of the block checksum table, L without one
  uint32_t blockCount;    // nb, also when the image carries no table
  uint32_t sectionCount;  // N
  uint32_t offsetTableEnd;  // 36 + 4N
};

// Big-endian reads from any byte address.
inline uint32_t moGetLong(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline uint16_t moGetWord(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline void moPutLong(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// nb of an image of total length L (L >= 1).
inline uint32_t moBlockCount(uint32_t total) { return ((total - 1) >> 9) + 1; }

// 0, MO_E_IMAGE for a null image, a wrong magic or a total length below
// the header, MO_E_OFFSET when the offset table does not end before T.
uint16_t moImgLayout(const void* image, MoImageLayout* layout);
// Section bounds [start, end): MO_E_SECTION for a number not below N,
// MO_E_OFFSET when the words do not lie ordered inside [36 + 4N, T].
uint16_t moImgSection(const MoImageLayout& layout, uint32_t section, uint32_t* start, uint32_t* end);
// The header extension [36 + 4N, word 0), empty when there is none.
std::string_view moImgHeaderExt(const MoImageLayout& layout);
