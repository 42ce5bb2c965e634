#pragma once
// SHA-256 of FIPS 180-4, in one call or in steps over a caller-owned
// context (used for the password digests of role-based access control).
// No allocation, no locks: a context belongs to one caller at a time.
//
// kosha256Context (108 bytes on i386):
//   offset size meaning
//   0      8    message length so far in bits
//   8      32   state words H0..H7
//   40     64   block being filled
//   104    4    bytes in the block (0..63 between calls)
#include <stddef.h>
#include <stdint.h>

#define KOSHA256_DIGEST_SIZE 32
#define KOSHA256_BLOCK_SIZE 64

typedef struct kosha256Context {
  uint64_t bitCount;
  uint32_t state[8];
  uint8_t block[KOSHA256_BLOCK_SIZE];
  uint32_t fill;
} kosha256Context;

#ifdef __cplusplus
static_assert(offsetof(kosha256Context, bitCount) == 0);
static_assert(offsetof(kosha256Context, state) == 8);
static_assert(offsetof(kosha256Context, block) == 40);
static_assert(offsetof(kosha256Context, fill) == 104);
static_assert(sizeof(void*) != 4 || sizeof(kosha256Context) == 108, "i386 layout");
extern "C" {
#endif

// The digest of `length` bytes into `digest` (32 bytes); answers 1 (0 for
// a null digest, or null data with a non-zero length).
int sha256(const void* data, size_t length, uint8_t* digest);
int sha256Init(kosha256Context* context);
// 0 when the context's fill count is above 64 (not a context of ours).
int sha256Update(kosha256Context* context, const void* data, size_t length);
// 0 when the fill count is above 63; wipes the context either way it
// succeeds, so no message bytes stay behind in it.
int sha256Final(kosha256Context* context, uint8_t* digest);

#ifdef __cplusplus
}
#endif
