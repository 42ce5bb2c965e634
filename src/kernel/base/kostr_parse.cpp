/*
 * Turns text into booleans, bytes and 64-bit numbers; the hexadecimal and number readers share
 * digitValue, and a boolean or byte call that answers 1 has written nothing.
 */
#include "kernel/base/kostr_parse.h"

#include <cctype>
#include <cstring>

#include "kernel/base/kostr.h"

// Digit value in bases up to 36, or 36 for a character that is none.
static unsigned digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
  // 36 lies above all digit values, so the terminator and other non-digits end a number in any
  // base.
  return 36;
}

extern "C" {

int kostrParseBool(const char* text, uint8_t* value) {
  if (!text || !value) return 1;
  if (kostrcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0) {
    *value = 1;
    return 0;
  }
  if (kostrcasecmp(text, "false") == 0 || std::strcmp(text, "0") == 0) {
    *value = 0;
    return 0;
  }
  return 1;
}

int kostrHexToBytes(const char* text, uint8_t* bytes, uint32_t* count) {
  if (!text || !bytes || !count) return 1;
  size_t length = std::strlen(text);
  if (length % 2 != 0 || *count < length / 2) return 1;
  for (size_t i = 0; i < length / 2; ++i) {
    unsigned high = digitValue(text[2 * i]);
    unsigned low = digitValue(text[2 * i + 1]);
    // "4g" gives 4 while "g4" gives 0: the second digit counts only after a valid first.
    if (high >= 16)
      bytes[i] = 0;
    else
      bytes[i] = static_cast<uint8_t>(low >= 16 ? high : high * 16 + low);
  }
  *count = static_cast<uint32_t>(length / 2);
  return 0;
}

uint64_t kostrtoull(const char* text, char** end, int base) {
  if (end) *end = const_cast<char*>(text);
  if (!text || base < 0 || base == 1 || base > 36) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // "0x" without a hexadecimal digit behind it is no prefix: the 0 is read alone and *end points
  // at the x.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  const uint64_t b = static_cast<uint64_t>(base);
  uint64_t value = 0;
  bool overflow = false;
  const char* digits = p;
  for (unsigned d; (d = digitValue(*p)) < b; ++p) {
    // Tested before the multiplication can wrap: in base 10, after 1844674407370955161 a 5 still
    // fits and a 6 does not. The loop goes on so that *end passes all digits.
    if (value > (UINT64_MAX - d) / b) overflow = true;
    value = value * b + d;
  }
  if (p == digits) return 0;
  if (end) *end = const_cast<char*>(p);
  if (overflow) return UINT64_MAX;
  return negative ? 0 - value : value;
}

}  // extern "C"
