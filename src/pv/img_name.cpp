// Image names of at most 32 characters from two parts: when the parts do
// not fit, upper-case letters of the second part go first, from its end,
// so that the name keeps as much of both as it can.
#include <cstring>

#include "pv/img.h"

namespace {

constexpr int32_t kNameRoom = 33;

bool upper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

extern "C" int32_t iodevBuildImageName(const char* a, const char* b, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  if (!a) a = "";
  if (!b) b = "";
  int32_t room = (size < kNameRoom ? size : kNameRoom) - 1;
  int32_t la = static_cast<int32_t>(std::strlen(a));
  int32_t lb = static_cast<int32_t>(std::strlen(b));
  int32_t n = 0;
  for (int32_t i = 0; i < la && n < room; ++i) out[n++] = a[i];
  for (int32_t i = 0; i < lb && n < room; ++i) out[n++] = b[i];
  out[n] = '\0';
  if (la + lb > room && la < room) {
    int32_t drop = la + lb - room;
    int32_t pos = room - 1;
    for (int32_t i = lb - 1; i >= 0 && drop > 0 && pos >= la; --i) {
      if (upper(b[i])) --drop;
      else out[pos--] = b[i];
    }
  }
  return n;
}
