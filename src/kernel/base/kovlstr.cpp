/*
 * Converts names of up to ten characters to eight packed bytes and back. codeOf and charOf are
 * inverses over the 64 codes and must change together. Packing gathers the count and the codes in
 * one 64-bit value and writes it high byte first, so the bytes do not depend on the host;
 * unpacking reverses this.
 */
#include "kernel/base/kovlstr.h"

#include <string.h>

#include "kernel/base/kostr.h"

namespace {

// The 6-bit code of a character, or -1 when it has none.
int codeOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  if (c == '_') return 62;
  if (c == '$') return 63;
  return -1;
}

char charOf(unsigned code) {
  if (code >= 10 && code <= 35) return static_cast<char>('A' + code - 10);
  if (code >= 36 && code <= 61) return static_cast<char>('a' + code - 36);
  if (code == 62) return '_';
  if (code == 63) return '$';
  return static_cast<char>('0' + code);
}

}  // namespace

int vlstrIsAsciiNameValid(const char* text) {
  if (!text) return 0;
  if (const char* scope = strstr(text, "::")) text = scope + 2;
  int count = 0;
  // The limit is tested on an eleventh character, so ten followed by a space or the end still
  // pass.
  for (; text[count] && text[count] != ' '; ++count)
    if (count == VLSTR_MAX_CHARS || codeOf(text[count]) < 0) return 0;
  return count > 0;
}

uint16_t conv_asc2vlstr(const char* text, uint8_t* packed) {
  if (!packed) return VLSTR_E_NAME;
  memset(packed, 0, VLSTR_SIZE);
  if (!text || text[0] == '\0' || text[0] == ' ') return VLSTR_E_NAME;
  uint64_t value = 0;
  unsigned count = 0;
  for (; count < VLSTR_MAX_CHARS && text[count] && text[count] != ' '; ++count) {
    int code = codeOf(text[count]);
    if (code < 0) return VLSTR_E_CHARACTER;
    // Shifts run from 54 for the first character to 0 for the tenth. "AB" has codes 10 and 11 and
    // count 2, and packs to 22 8B and six zero bytes.
    value |= static_cast<uint64_t>(code) << (64 - 4 - 6 * (count + 1));
  }
  value |= static_cast<uint64_t>(count) << 60;
  for (int i = 0; i < VLSTR_SIZE; ++i) packed[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  return 0;
}

uint16_t conv_vlstr2asc(const uint8_t* packed, char* text) {
  // The 0xAF bound keeps the count within 10, so no shift below goes negative and text needs at
  // most 11 bytes.
  if (!packed || !text || packed[0] > 0xAF) return VLSTR_E_NAME;
  uint64_t value = 0;
  for (int i = 0; i < VLSTR_SIZE; ++i) value = (value << 8) | packed[i];
  unsigned count = packed[0] >> 4;
  for (unsigned j = 0; j < count; ++j) text[j] = charOf((value >> (64 - 4 - 6 * (j + 1))) & 63);
  text[count] = '\0';
  return 0;
}

uint16_t conv_vlstr2asc_n(const uint8_t* packed, char* text, size_t size) {
  if (!text || size == 0) return VLSTR_E_NAME;
  char plain[VLSTR_MAX_CHARS + 1];
  uint16_t status = conv_vlstr2asc(packed, plain);
  if (status == 0) kostrlcpy(text, plain, size);
  return status;
}
