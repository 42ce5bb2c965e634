/*
 * Converts between bytes and Base64 text through 24-bit groups: three bytes are packed into one
 * integer and split into four 6-bit values, or the reverse. Both directions use *size as buffer
 * size on entry and as result on exit. The decoder classifies each character with valueOf and
 * stores bytes only once a group has its four characters.
 */
#include "kernel/base/kobase64.h"

#include <stdint.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t kSkip = -1;
constexpr int8_t kPad = -2;

// Value of one text character: 0-63, kPad for "=", kSkip for anything else.
int8_t valueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPad;
  return kSkip;
}

}  // namespace

int base64_encode(char* output, size_t* size, const void* data, size_t length) {
  if (!size || (length && !data)) return 0;
  // Computed in 64 bits: a length near the top of a 32-bit size_t would
  // otherwise wrap and pass the room check.
  uint64_t needed = 4 * ((static_cast<uint64_t>(length) + 2) / 3) + 1;
  // A null output works as a size query: for length 4 it sets *size to 4 * 2 + 1 = 9 and answers
  // 0.
  if (!output || *size < needed) {
    *size = needed > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(needed);
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  char* out = output;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // "Man" packs to 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  if (size_t rest = length - i) {
    // One or two bytes remain, and the missing ones count as zero bits: "M" alone gives 19 and 16,
    // then padding, so "TQ==".
    uint32_t v = uint32_t{in[i]} << 16;
    if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
  *size = static_cast<size_t>(out - output);
  return 1;
}

int base64_decode(void* output, size_t* size, const char* text, size_t length) {
  if (!size || (length && !text)) return 0;
  if (length == 0) {
    *size = 0;
    return 1;
  }
  if (!output) return 0;
  auto* out = static_cast<unsigned char*>(output);
  const size_t room = *size;
  size_t stored = 0;
  uint32_t group = 0;
  int count = 0;  // characters of the current group, "=" included
  int pads = 0;
  for (size_t i = 0; i < length; ++i) {
    int8_t v = valueOf(static_cast<unsigned char>(text[i]));
    if (v == kSkip) continue;
    if (v == kPad) {
      if (++pads > 2) return 0;
      // Padding shifts in zero bits, so the bytes of a short group still land at bits 16 and 8.
      v = 0;
    } else if (pads) {
      return 0;
    }
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++count < 4) continue;
    size_t yields = static_cast<size_t>(3 - pads);
    // stored never exceeds room, so the subtraction cannot wrap.
    if (yields > room - stored) return 0;
    out[stored++] = static_cast<unsigned char>(group >> 16);
    if (yields > 1) out[stored++] = static_cast<unsigned char>(group >> 8);
    if (yields > 2) out[stored++] = static_cast<unsigned char>(group);
    group = 0;
    // Clearing pads lets another group follow a padded one: "TQ==TQ==" decodes to "MM".
    count = pads = 0;
  }
  if (count) return 0;
  *size = stored;
  return 1;
}
