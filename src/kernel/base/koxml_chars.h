#pragma once
// XML character classes shared by the pull reader and the writer. Only the
// code points below 0x80 are told apart; everything from 0x80 up to
// 0x1FFFFF counts as a valid character, a name start and a name character,
// so that the reader never needs Unicode tables. Pure functions, no state.
#include <stdint.h>

static inline bool koxmlCharIsValid(int32_t c) {
  if (c >= 0x80) return c <= 0x1FFFFF;
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E);
}

static inline bool koxmlCharIsSpace(int32_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

static inline bool koxmlCharIsNameStart(int32_t c) {
  if (c >= 0x80) return c <= 0x1FFFFF;
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static inline bool koxmlCharIsName(int32_t c) {
  return koxmlCharIsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9');
}
