#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320) and any other
// reflected 32-bit CRC, one table lookup per byte. crc32Update does no
// inversion: a caller of the standard CRC starts with 0xFFFFFFFF and
// inverts the result; formats that differ pass their own start value.
//
// The table is 256 32-bit entries (1 KiB). crc32GetTable's table is built
// once, thread-safely, on first call and never changes afterwards.
#include <stddef.h>
#include <stdint.h>

#define CRC32_TABLE_ENTRIES 256
#define CRC32_POLYNOMIAL_IEEE 0xEDB88320u

#ifdef __cplusplus
extern "C" {
#endif

// Fills `table` (CRC32_TABLE_ENTRIES words) for the reflected polynomial;
// answers the table.
uint32_t* crc32BuildTable(uint32_t* table, uint32_t polynomial);
// The shared table of the IEEE polynomial.
const uint32_t* crc32GetTable(void);
// crc = (crc >> 8) ^ table[(byte ^ crc) & 0xFF] for each byte.
uint32_t crc32Update(const uint32_t* table, uint32_t crc, const void* data, size_t length);

#ifdef __cplusplus
}
#endif
