/*
 * Answers version queries by searching a short list of constant "/KEY=value" texts. The date
 * functions turn the value found into a number or use a fallback, and the version code is derived
 * from the version text. The formatter stands apart and works only on the bytes it is given.
 */
#include "startup/module/mo_version.h"

#include <string.h>

#include <string_view>

namespace {

constexpr const char* kParameters[] = {"/YEAR=2023", "/MONTH=01", "/DAY=19", "/SYSSWVERSION=F4.91"};

// The value behind "/<key>=" among the built-in texts, empty when absent.
std::string_view parameter(std::string_view key) {
  for (std::string_view text : kParameters) {
    // The size test comes first, so the index of "=" stays inside the text.
    if (text.size() > key.size() + 1 && text[0] == '/' && text.substr(1, key.size()) == key &&
        text[key.size() + 1] == '=')
      return text.substr(key.size() + 2);
  }
  return {};
}

uint32_t number(std::string_view key, uint32_t fallback) {
  const std::string_view value = parameter(key);
  if (value.empty()) return fallback;
  uint32_t n = 0;
  for (char c : value) {
    // One non-digit drops the whole value in favour of the fallback.
    if (c < '0' || c > '9') return fallback;
    n = n * 10 + (uint32_t)(c - '0');
  }
  return n;
}

}  // namespace

uint32_t bootGetVersionYear(void) { return number("YEAR", 2006); }
uint32_t bootGetVersionMonth(void) { return number("MONTH", 1); }
uint32_t bootGetVersionDay(void) { return number("DAY", 1); }

char* bootGetSysSwVersion(char* buffer, uint32_t length) {
  if (!buffer || length == 0) return nullptr;
  const std::string_view value = parameter("SYSSWVERSION");
  const size_t n = value.size() < length - 1 ? value.size() : length - 1;
  memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return buffer;
}

void bootGetSysSwVersionCode(uint8_t* version, uint8_t* revision) {
  // Room for six characters and the terminator; zero filling keeps the fixed positions below
  // readable for shorter texts.
  char text[7] = {};
  bootGetSysSwVersion(text, sizeof text);
  uint8_t v = 0, r = 0;
  if (text[0] == 'V') {
    // The cast drops the high bits of the character: '4' is 0x34, shifted 0x340, and with 9 from
    // text[3] the byte is 0x49.
    v = (uint8_t)((unsigned)text[1] << 4 | (unsigned)(text[3] - '0'));
    r = (uint8_t)((unsigned)text[4] << 4);
  }
  if (version) *version = v;
  if (revision) *revision = r;
}

char* moFormatVersionText(uint8_t version, uint8_t revision, char* text) {
  text[0] = (char)('0' + (version >> 4));
  text[1] = '.';
  text[2] = (char)('0' + (version & 0x0F));
  text[3] = (char)('0' + (revision >> 4));
  text[4] = '.';
  text[5] = (char)('0' + (revision & 0x0F));
  text[6] = '\0';
  return text;
}
