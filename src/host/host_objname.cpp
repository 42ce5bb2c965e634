/*
 * Turns an instance name into a host object name by escaping it byte by byte and, when the result
 * is too long, replacing its tail with a hash. The same input gives the same name in every
 * process, which is how they meet.
 */
#include "host/host_objname.h"

#include <cstdint>

namespace {

bool keptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

uint64_t fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kPrefix = "/ferrant.";
// Room left for "~" and the 16 hash digits.
constexpr size_t kCutLength = kHostObjectNameMax - 17;

}  // namespace

std::string hostObjectName(std::string_view name) {
  std::string out(kPrefix);
  for (unsigned char c : name) {
    if (keptAsIs(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() <= kHostObjectNameMax) return out;
  // The cut falls at 223: a "%" at index 222 or 221 starts an incomplete escape and is dropped,
  // while one at 220 fits whole.
  size_t cut = kCutLength;
  // Never split an escape: a cut inside "%XX" would leave a dangling "%".
  if (out[cut - 1] == '%') cut -= 1;
  else if (out[cut - 2] == '%') cut -= 2;
  out.resize(cut);
  out += '~';
  uint64_t h = fnv1a64(name);
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  return out;
}
