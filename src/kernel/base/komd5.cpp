/*
 * Computes the digest from data that may arrive in pieces of any length. md5Init sets the start
 * state, md5Update passes full 64-byte blocks to transform and keeps the rest in the context, and
 * md5Final pads through md5Update before it writes the state out. Words are read and written by
 * shifts, low byte first, so the host's byte order does not matter. A finished context is all zero
 * and needs md5Init before it is used again.
 */
#include "kernel/base/komd5.h"

#include <string.h>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void transform(uint32_t* state, const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = block[4 * i] | (uint32_t{block[4 * i + 1]} << 8) | (uint32_t{block[4 * i + 2]} << 16) |
           (uint32_t{block[4 * i + 3]} << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int k;
    // Each round uses all sixteen words once in its own order; the second begins with 1, 6, 11, 0.
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    uint32_t t = d;
    d = c;
    c = b;
    // The b and a on the right are still the old values, which is why a is replaced last.
    b = b + rotl(a + f + kSine[i] + x[k], kShift[i / 16][i % 4]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5Init(komd5Context* context) {
  if (!context) return;
  memset(context, 0, sizeof *context);
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void md5Update(komd5Context* context, const void* data, size_t length) {
  if (!context || length == 0 || !data) return;
  const auto* p = static_cast<const uint8_t*>(data);
  // Taken before the count advances: after 70 bytes the count is 560 bits and the fill is 6.
  size_t fill = (context->bitCount[0] >> 3) & 63;
  uint64_t bits = (uint64_t{context->bitCount[1]} << 32 | context->bitCount[0]) + uint64_t{length} * 8;
  context->bitCount[0] = static_cast<uint32_t>(bits);
  context->bitCount[1] = static_cast<uint32_t>(bits >> 32);
  if (fill) {
    size_t take = 64 - fill;
    if (take > length) take = length;
    memcpy(context->block + fill, p, take);
    p += take;
    length -= take;
    // The input ran out before the block was full, so it waits for the next call.
    if (fill + take < 64) return;
    transform(context->state, context->block);
  }
  for (; length >= 64; p += 64, length -= 64) transform(context->state, p);
  memcpy(context->block, p, length);
}

void md5Final(komd5Context* context, uint8_t* digest) {
  if (!context || !digest) return;
  uint8_t length[8];
  // The length is saved first because md5Update counts the padding as well.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(context->bitCount[i / 4] >> (8 * (i % 4)));
  static const uint8_t kPadding[64] = {0x80};
  size_t fill = (context->bitCount[0] >> 3) & 63;
  // Brings the fill to 56 with at least one byte: a fill of 55 takes 1, a fill of 56 takes 64 and
  // runs into another block. The eight length bytes then complete the block and trigger the last
  // transform.
  md5Update(context, kPadding, fill < 56 ? 56 - fill : 120 - fill);
  md5Update(context, length, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
  // volatile so the wipe of a dead object is not optimised away.
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(context);
  for (size_t i = 0; i < sizeof *context; ++i) wipe[i] = 0;
}

char* md5ToHex(const uint8_t* digest, char* buffer, size_t size) {
  if (!digest || !buffer || size <= 2 * KOMD5_DIGEST_SIZE) return nullptr;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < KOMD5_DIGEST_SIZE; ++i) {
    buffer[2 * i] = kHex[digest[i] >> 4];
    buffer[2 * i + 1] = kHex[digest[i] & 15];
  }
  buffer[2 * KOMD5_DIGEST_SIZE] = '\0';
  return buffer;
}
