// Text area of the XML pull reader: storing characters and resolving
// character and entity references.
#include <string.h>

#include "kernel/base/koxml_chars.h"
#include "kernel/base/koxml_reader_int.h"

int koxmlrEncode(const koxmlReader* r, int32_t c, uint8_t out[4]) {
  if (!r->utf8Out) {
    // One byte per character: whatever does not fit one byte becomes "~"
    // (a reference's low byte could be "<" or a zero byte).
    out[0] = c < 0x100 ? (uint8_t)c : (uint8_t)'~';
    return 1;
  }
  if (c < 0x80) {
    out[0] = (uint8_t)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (uint8_t)(0xC0 | (c >> 6));
    out[1] = (uint8_t)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (uint8_t)(0xE0 | (c >> 12));
    out[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (c & 0x3F));
    return 3;
  }
  if (c > 0x10FFFF) return 0;
  out[0] = (uint8_t)(0xF0 | (c >> 18));
  out[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
  out[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
  out[3] = (uint8_t)(0x80 | (c & 0x3F));
  return 4;
}

int koxmlrPut(koxmlReader* r, bool keep, const int32_t* chars, int count) {
  uint8_t bytes[3 * 4];
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (!koxmlCharIsValid(chars[i])) return KOXMLR_INVALID;
    int n = koxmlrEncode(r, chars[i], bytes + total);
    if (n == 0) return KOXMLR_INVALID;
    total += (size_t)n;
  }
  if (!keep) return KOXMLR_STORED;
  // One byte stays free for the terminator of the returned text.
  if ((size_t)(r->limit - r->writePos) <= total) return KOXMLR_FULL;
  memcpy(r->writePos, bytes, total);
  r->writePos += total;
  return KOXMLR_STORED;
}

static bool parseNumber(const char* s, size_t n, int base, uint32_t* out) {
  if (n == 0) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = (uint32_t)(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = (uint32_t)(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = (uint32_t)(c - 'A' + 10);
    } else {
      return false;
    }
    // At most 9 digits fit the reference, so this cannot overflow.
    v = v * (uint32_t)base + d;
  }
  *out = v;
  return true;
}

bool koxmlrReference(koxmlReader* r, int32_t* codePoint) {
  enum { kMaxName = 10 };
  char name[kMaxName];
  size_t n = 0;
  koxmlrAdvance(r);
  while (r->ch != ';') {
    // Only ASCII can spell a number or one of the five names.
    if (n == kMaxName || r->ch <= 0 || r->ch >= 0x80) return false;
    name[n++] = (char)r->ch;
    koxmlrAdvance(r);
  }
  koxmlrAdvance(r);
  uint32_t v = 0;
  if (n >= 2 && name[0] == '#' && name[1] == 'x') {
    if (!parseNumber(name + 2, n - 2, 16, &v)) return false;
  } else if (n >= 1 && name[0] == '#') {
    if (!parseNumber(name + 1, n - 1, 10, &v)) return false;
  } else {
    static const struct {
      const char* name;
      char c;
    } kNamed[] = {{"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}};
    bool found = false;
    for (const auto& e : kNamed) {
      if (strlen(e.name) == n && memcmp(e.name, name, n) == 0) {
        v = (uint32_t)e.c;
        found = true;
      }
    }
    if (!found) return false;
  }
  if (!koxmlCharIsValid((int32_t)v)) return false;
  *codePoint = (int32_t)v;
  return true;
}
