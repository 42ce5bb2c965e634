/*
 * Builds and parses generated module file names around one shared running number. VlmMakeFileName
 * steps the counter and prints it behind the prefix of the module type; VlmStripPrefix goes the
 * other way and lifts the counter to the number it finds. Existing names must therefore be parsed
 * before new ones are made, or a new name can repeat an old one.
 */
#include "startup/module/mofi_names.h"

#include <stdio.h>
#include <string.h>

#include <string_view>

#include "kernel/er_write.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kNumberDigits = 8;
constexpr uint32_t kCounterEnd = 0xFFFFFFFFu;
constexpr const char* kPrefixes[] = {"", "L2_", "L3_", "L4_"};

uint32_t gCounter = 1;

// The result indexes kPrefixes and matches the kinds VlmFileNamePrefixKind returns, so all three
// must change together.
uint32_t prefixKindOfType(uint32_t moduleType) {
  switch (moduleType) {
    case 17: return 3;
    case 18: return 2;
    case 129:
    case 132:
    case 255: return 0;
    default: return 1;
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

char* VlmMakeFileName(uint32_t moduleType, char* buffer, uint32_t length, uint32_t* number) {
  const char* prefix = kPrefixes[prefixKindOfType(moduleType)];
  // A buffer that holds the unprefixed name only would cut a prefixed one.
  const size_t needed = strlen(prefix) + kNumberDigits + strlen(MOFI_EXTENSION) + 1;
  if (!buffer || length < 12 || length < needed) return nullptr;
  RtkDisableInterrupts();
  // From 0xFFFFFFFD the step still yields 0xFFFFFFFE, the last number handed out; after that the
  // counter is pinned at 0xFFFFFFFF instead of wrapping to 0.
  const bool overrun = gCounter >= kCounterEnd - 1;
  gCounter = overrun ? kCounterEnd : gCounter + 1;
  const uint32_t value = gCounter;
  RtkEnableInterrupts();
  if (overrun) {
    ER_write_string(MOFI_E_NAME_OVERRUN, value, ER_TYPE_ERROR, 0,
                    "Velmora filename overrun -> an initial transfer will reset the modulename counter");
    return nullptr;
  }
  snprintf(buffer, length, "%s%08lx%s", prefix, (unsigned long)value, MOFI_EXTENSION);
  if (number) *number = value;
  return buffer;
}

uint32_t VlmFileNamePrefixKind(const char* fileName) {
  if (!fileName) return 0;
  const std::string_view name(fileName);
  // Kind 0 is left out because its prefix is empty. A name shorter than three characters fails on
  // the size comparison.
  for (uint32_t kind = 3; kind > 0; --kind)
    if (equalNoCase(name.substr(0, 3), kPrefixes[kind])) return kind;
  return 0;
}

uint32_t VlmStripPrefix(const char* fileName) {
  if (!fileName) return 0;
  std::string_view rest(fileName);
  if (VlmFileNamePrefixKind(fileName) != 0) rest.remove_prefix(3);
  const std::string_view extension(MOFI_EXTENSION);
  // The length must match exactly: "L2_0000001f.vl" leaves 11 characters and gives 31.
  if (rest.size() != kNumberDigits + extension.size() || !equalNoCase(rest.substr(kNumberDigits), extension))
    return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < kNumberDigits; ++i) {
    const int digit = hexDigit(rest[i]);
    if (digit < 0) return 0;
    value = value << 4 | (uint32_t)digit;
  }
  RtkDisableInterrupts();
  // Compared and set under one lock, so a step made meanwhile by VlmMakeFileName is not
  // overwritten with a smaller number.
  if (value > gCounter) gCounter = value;
  RtkEnableInterrupts();
  return value;
}
