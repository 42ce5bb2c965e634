#pragma once
// Byte order of module and wire data: module images, sections and
// protocol frames are big-endian; the host is little-endian (i386). The
// GET_ forms convert between the two in either direction and become the
// identity on a big-endian host; the koByteSwap forms always swap.
// Header only, no state.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline uint16_t koByteSwap16(uint16_t v) { return (uint16_t)((v >> 8) | (v << 8)); }

static inline uint32_t koByteSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static inline uint16_t GET_WORD(uint16_t v) { return v; }
static inline uint32_t GET_LONG(uint32_t v) { return v; }
#else
static inline uint16_t GET_WORD(uint16_t v) { return koByteSwap16(v); }
static inline uint32_t GET_LONG(uint32_t v) { return koByteSwap32(v); }
#endif

#ifdef __cplusplus
}
#endif
