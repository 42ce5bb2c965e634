#include "kernel/base/kocp1252.h"

#include <stdint.h>

#include "kernel/base/koutf8_int.h"

namespace {

// Code points of 0x80-0x9F; the unassigned positions keep their own value.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

int kocp1252ToUtf8(const char* text, char* output, size_t size) {
  if (!text || !output || size == 0) return -1;
  size_t written = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    uint32_t codePoint = (*p >= 0x80 && *p <= 0x9F) ? kHigh[*p - 0x80] : *p;
    // One byte stays free for the terminator.
    size_t length = koutf8::put(codePoint, output + written, size - written - 1);
    if (length == 0) return -1;
    written += length;
  }
  output[written] = '\0';
  return static_cast<int>(written);
}
