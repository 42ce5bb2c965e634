#pragma once
// MD5 message digest of RFC 1321 over a caller-owned context (NV RAM
// project check, file system configuration, project version files). No
// allocation, no locks: a context belongs to one caller at a time.
//
// komd5Context (88 bytes):
//   offset size meaning
//   0      8    message length in bits, as two 32-bit words, low first
//   8      16   state words A, B, C, D
//   24     64   block being filled (its fill is the bit count / 8 mod 64)
#include <stddef.h>
#include <stdint.h>

#define KOMD5_DIGEST_SIZE 16
#define KOMD5_HEX_SIZE 33  // 32 digits and the terminating zero

typedef struct komd5Context {
  uint32_t bitCount[2];
  uint32_t state[4];
  uint8_t block[64];
} komd5Context;

#ifdef __cplusplus
static_assert(offsetof(komd5Context, bitCount) == 0);
static_assert(offsetof(komd5Context, state) == 8);
static_assert(offsetof(komd5Context, block) == 24);
static_assert(sizeof(komd5Context) == 88);
extern "C" {
#endif

// Null arguments are ignored (nothing is written).
void md5Init(komd5Context* context);
void md5Update(komd5Context* context, const void* data, size_t length);
// Writes the 16 digest bytes and wipes the context.
void md5Final(komd5Context* context, uint8_t* digest);
// The digest as 32 upper-case hexadecimal digits and a zero; answers the
// buffer, or null without writing when size is 32 or less.
char* md5ToHex(const uint8_t* digest, char* buffer, size_t size);

#ifdef __cplusplus
}
#endif
