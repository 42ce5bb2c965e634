/*
 * Finds items in a parameter text and converts their values. Each Parse...Parameter reader asks
 * ParseFindParameter for a position inside the caller's text and then reads from there as number,
 * truth value or string. The scanner tracks blanks and quotes to decide where an item may begin,
 * and matchItem compares the key. All state lives in local variables.
 */
#include "dd_io/dm_param.h"

#include <string.h>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isEndOrBlank(char c) { return c == '\0' || isBlank(c); }

// Also 0 when p stands on a blank or the end, which is how a flag becomes an empty text in the
// string readers.
size_t tokenLength(const char* p) {
  size_t n = 0;
  while (!isEndOrBlank(p[n])) n++;
  return n;
}

// Step 5 of the search: the value behind "=", or null when it is missing.
const char* valueBehindEquals(const char* p) {
  while (isBlank(*p)) p++;
  if (*p == '\0') return nullptr;
  size_t w = tokenLength(p);
  const char* eq = static_cast<const char*>(memchr(p, '=', w));
  // With "/B=1" the "=" is at distance 2, so it is taken for the next item; "/=b" has distance 1
  // and "/dev/x" has no "=", so both count as values.
  if (*p == '/' && eq != nullptr && eq - p > 1) return nullptr;
  return p;
}

// The item at p (just behind its "/") when its key is `key`: the value or
// flag position, else null with `matched` false.
const char* matchItem(const char* p, const char* key, size_t keyLength, bool* matched) {
  *matched = false;
  if (strncmp(p, key, keyLength) != 0) return nullptr;
  // For key B and item "BD=1" this is the "D", neither "=" nor an end, so the item does not match.
  const char* behind = p + keyLength;
  if (*behind == '=') {
    *matched = true;
    // matched is already true here, so a missing value comes back as null and still ends the
    // search.
    return valueBehindEquals(behind + 1);
  }
  if (isEndOrBlank(*behind)) {
    *matched = true;
    return behind;
  }
  return nullptr;
}

bool isFlagPosition(const char* p) { return isEndOrBlank(*p); }

// Digits of `base` at p; answers how many were read. `overflow` is set
// when the value does not fit into 32 bits.
size_t readDigits(const char* p, uint32_t base, uint32_t* value, bool* overflow) {
  uint64_t v = 0;
  size_t n = 0;
  *overflow = false;
  for (;; n++) {
    char c = p[n];
    uint32_t d;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    else break;
    // A digit too large for the base ends the number: "018" read as octal stops at the 8 and gives
    // 1.
    if (d >= base) break;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) {
      *overflow = true;
      // Held at the 32-bit limit so that v cannot wrap in 64 bits however many digits follow; the
      // remaining digits are still consumed and counted.
      v = 0xFFFFFFFFull;
    }
  }
  *value = uint32_t(v);
  return n;
}

// A number behind an optional sign; `octal` lets a leading 0 select base 8
// (C rules) instead of decimal. False when there is no digit.
bool readNumber(const char* p, bool octal, uint32_t* result) {
  // The sign is applied at the end: "-1" gives 0 - 1 = 4294967295. On overflow it is ignored and
  // the limit is returned.
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t base = 10;
  const char* digits = p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    digits = p + 2;
  } else if (octal && p[0] == '0') {
    // digits still points at the leading 0, so a lone "0" counts as one digit and is a valid zero.
    base = 8;
  }
  uint32_t value = 0;
  bool overflow = false;
  size_t n = readDigits(digits, base, &value, &overflow);
  if (n == 0) {
    // "0x" without a hex digit still read the digit 0
    if (base != 16) return false;
    value = 0;
  }
  if (overflow) {
    *result = 0xFFFFFFFFu;
    return true;
  }
  *result = negative ? 0u - value : value;
  return true;
}

bool isKeyword(const char* p, const char* word) {
  size_t n = strlen(word);
  // The word must end there as well, so "TRUEX" is not "TRUE".
  return strncmp(p, word, n) == 0 && isEndOrBlank(p[n]);
}

void copyCut(char* buffer, uint32_t size, const char* from, size_t length) {
  // size must be at least 1, or size - 1 would wrap; the callers return early on 0. With size 4,
  // "ABCDEF" becomes "ABC".
  if (length > size - 1) length = size - 1;
  memcpy(buffer, from, length);
  buffer[length] = '\0';
}

}  // namespace

extern "C" const char* ParseFindParameter(const char* text, const char* key) {
  if (text == nullptr || key == nullptr) return nullptr;
  size_t keyLength = strlen(key);
  bool itemMayStart = true;   // at the start of the text or behind white space
  bool quoteMayOpen = false;  // behind "=" and its blanks
  bool inQuote = false;
  for (const char* p = text; *p != '\0'; p++) {
    char c = *p;
    if (inQuote) {
      // The closing quote leaves itemMayStart false, so a "/" directly behind it starts no item; a
      // blank has to come first.
      inQuote = c != '"';
      continue;
    }
    // A quote opens only as the first non-blank behind "="; in the middle of a value, as in
    // /A=x"y, it is an ordinary character.
    if (c == '"' && quoteMayOpen) {
      inQuote = true;
      quoteMayOpen = false;
      itemMayStart = false;
      continue;
    }
    if (c == '/' && itemMayStart) {
      bool matched = false;
      const char* found = matchItem(p + 1, key, keyLength, &matched);
      // The first item with the key decides, even if its value is missing; a later item with the
      // same key is not looked at.
      if (matched) return found;
    }
    // In /A= "x y" the "=" sets this, the blank keeps it and the quote uses it; any other
    // character clears it.
    quoteMayOpen = c == '=' || (quoteMayOpen && isBlank(c));
    itemMayStart = isBlank(c);
  }
  return nullptr;
}

extern "C" uint32_t ParseNumParameter(const char* text, const char* key, uint32_t defaultValue) {
  const char* p = ParseFindParameter(text, key);
  uint32_t value = 0;
  if (p == nullptr || isFlagPosition(p) || !readNumber(p, false, &value)) return defaultValue;
  return value;
}

extern "C" uint8_t ParseBoolParameter(const char* text, const char* key, uint32_t defaultValue) {
  uint8_t fallback = defaultValue != 0;
  const char* p = ParseFindParameter(text, key);
  if (p == nullptr) return fallback;
  // Must come before the number attempt, which finds no digit at a flag and would give the
  // fallback instead of 1.
  if (isFlagPosition(p)) return 1;
  if (isKeyword(p, "TRUE") || isKeyword(p, "true")) return 1;
  if (isKeyword(p, "FALSE") || isKeyword(p, "false")) return 0;
  uint32_t value = 0;
  // "010" is octal 8 and gives 1, "0" gives 0, and "yes" has no digit and gives the fallback.
  if (!readNumber(p, true, &value)) return fallback;
  return value != 0;
}

extern "C" void ParseStrParameter(const char* text, const char* key, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  const char* p = ParseFindParameter(text, key);
  if (p == nullptr) return;
  copyCut(buffer, size, p, tokenLength(p));
}

extern "C" void ParseQuotedStrParameter(const char* text, const char* key, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  const char* p = ParseFindParameter(text, key);
  if (p == nullptr) return;
  if (*p != '"') {
    copyCut(buffer, size, p, tokenLength(p));
    return;
  }
  p++;
  const char* close = strchr(p, '"');
  // Without a closing quote the value runs to the end of the text.
  copyCut(buffer, size, p, close != nullptr ? size_t(close - p) : strlen(p));
}

extern "C" char* ParseSharedStrParameter(kostrpart* part, const char* text, const char* key) {
  const char* p = ParseFindParameter(text, key);
  if (p == nullptr) return nullptr;
  // Quotes have no meaning here: the value "a b" in double quotes is cut at its blank and keeps
  // the opening quote.
  return kostrpartAllocLen(part, p, uint32_t(tokenLength(p)));
}

extern "C" uint8_t ParseVerifyQvxStyleParameter(const char* text) {
  if (text == nullptr) return 0;
  return text[0] == '\0' || strchr(text, '/') != nullptr;
}
