#pragma once
// Shared by the UTF-8 converters of the base library: one character at a
// time, never looking past the byte that ends a sequence.
#include <stddef.h>
#include <stdint.h>

namespace koutf8 {

// Decodes the character at `p` (not the terminator) into *codePoint and
// answers its length 1-4, or 0 when it is invalid. A sequence is read only
// as far as its first bad byte, so a terminator inside it stops the read.
inline int next(const unsigned char* p, uint32_t* codePoint) {
  unsigned char lead = p[0];
  int length;
  uint32_t value;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3Fu);
  }
  *codePoint = value;
  return length;
}

// Writes the UTF-8 form of `codePoint` (1-4 bytes) to `out` when `room`
// bytes take it; answers the length, or 0 when it does not fit or the
// code point is above 0x10FFFF.
inline size_t put(uint32_t codePoint, char* out, size_t room) {
  size_t length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  if (codePoint > 0x10FFFF || length > room) return 0;
  if (length == 1) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  static const unsigned char kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (size_t i = length - 1; i > 0; --i, codePoint >>= 6) out[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
  out[0] = static_cast<char>(kLeadMark[length] | codePoint);
  return length;
}

}  // namespace koutf8
