#include "kernel/base/koutf8.h"

#include <string.h>

#include "kernel/base/koutf8_int.h"

namespace {

// Unaligned access to 16-bit units: callers hand in plain byte buffers.
inline uint16_t unitAt(const void* base, size_t index) {
  uint16_t unit;
  memcpy(&unit, static_cast<const char*>(base) + 2 * index, 2);
  return unit;
}

inline void setUnit(void* base, size_t index, uint16_t unit) {
  memcpy(static_cast<char*>(base) + 2 * index, &unit, 2);
}

// Encodes zero-terminated units from `units` into `out`. The units may lie
// in `out` itself as long as no character grows beyond its two bytes
// (true for widened 8-bit text): each unit is read before its bytes land.
int encodeUnits(const void* units, char* out, size_t size) {
  size_t written = 0;
  for (size_t i = 0;; ++i) {
    uint16_t unit = unitAt(units, i);
    if (unit == 0) break;
    // One byte stays free for the terminator.
    size_t length = koutf8::put(unit, out + written, size - written - 1);
    if (length == 0) return -1;
    written += length;
  }
  out[written] = '\0';
  return static_cast<int>(written);
}

}  // namespace

int koutf8Decode(const char* text, void* output, size_t size, int wide) {
  if (!text || !output) return -1;
  const size_t capacity = size / 2;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t units = 0;
  while (*p) {
    uint32_t codePoint;
    int length = koutf8::next(p, &codePoint);
    if (length == 0 || codePoint > 0x10FFFF) return -1;
    p += length;
    size_t needed = codePoint > 0xFFFF ? 2 : 1;
    if (capacity - units < needed + 1) return -1;
    if (needed == 1) {
      setUnit(output, units++, static_cast<uint16_t>(codePoint));
    } else {
      codePoint -= 0x10000;
      setUnit(output, units++, static_cast<uint16_t>(0xD800 | (codePoint >> 10)));
      setUnit(output, units++, static_cast<uint16_t>(0xDC00 | (codePoint & 0x3FF)));
    }
  }
  if (capacity - units < 1) return -1;
  setUnit(output, units, 0);
  if (wide) return static_cast<int>(2 * units);
  auto* narrow = static_cast<unsigned char*>(output);
  for (size_t i = 0; i < units; ++i) narrow[i] = static_cast<unsigned char>(unitAt(output, i));
  narrow[units] = 0;
  return static_cast<int>(units);
}

int koutf8Encode(const void* text, void* output, size_t size, int wide) {
  if (!text || !output || size == 0) return -1;
  char* out = static_cast<char*>(output);
  if (wide) return encodeUnits(text, out, size);
  const auto* in = static_cast<const unsigned char*>(text);
  size_t length = strlen(reinterpret_cast<const char*>(in));
  if (size < 2 || length > (size - 2) / 2) return -1;
  // Backwards, so that a text in the front of `output` is widened over
  // itself without losing a byte still to be read.
  setUnit(output, length, 0);
  for (size_t i = length; i-- > 0;) setUnit(output, i, in[i]);
  return encodeUnits(output, out, size);
}

int koutf8ForEach(const char* text, koutf8Visit visit, void* argument) {
  if (!text) return -1;
  const auto* start = reinterpret_cast<const unsigned char*>(text);
  const auto* p = start;
  while (*p) {
    uint32_t codePoint;
    int length = koutf8::next(p, &codePoint);
    if (length == 0) return -1;
    if (visit && visit(codePoint, argument) == 0) break;
    p += length;
  }
  return static_cast<int>(p - start);
}
