/*
 * Computes reflected CRCs bytewise: crc32BuildTable works out eight bit steps for each byte value,
 * and crc32Update applies them by lookup.
 */
#include "kernel/base/crc32.h"

extern "C" {

uint32_t* crc32BuildTable(uint32_t* table, uint32_t polynomial) {
  for (uint32_t n = 0; n < CRC32_TABLE_ENTRIES; ++n) {
    uint32_t c = n;
    // For n = 128, seven shifts leave 1 and the eighth step yields the polynomial itself.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
    table[n] = c;
  }
  return table;
}

const uint32_t* crc32GetTable(void) {
  static uint32_t table[CRC32_TABLE_ENTRIES];
  static const uint32_t* const built = crc32BuildTable(table, CRC32_POLYNOMIAL_IEEE);
  return built;
}

// A result can be passed back as crc to continue over further data.
uint32_t crc32Update(const uint32_t* table, uint32_t crc, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(p[i] ^ crc) & 0xFF];
  return crc;
}

}  // extern "C"
