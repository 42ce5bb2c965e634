/*
 * Checks the 32-bit and 64-bit FNV-1a hashes against known values, and that an empty input gives
 * the offset basis even with a null pointer.
 */
#include "kernel/base/kofnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Published FNV-1a test vectors.
TEST(Fnv1a, KnownVectors) {
  // The last case is a single zero byte, which must be hashed by length and differ from the empty
  // input.
  const struct {
    std::string in;
    uint32_t h32;
    uint64_t h64;
  } cases[] = {
      {"", 0x811C9DC5u, 0xCBF29CE484222325ull},
      {"a", 0xE40C292Cu, 0xAF63DC4C8601EC8Cull},
      {"foobar", 0xBF9CF968u, 0x85944171F73967E8ull},
      {std::string("\0", 1), 0x050C5D1Fu, 0xAF63BD4C8601B7DFull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.h32, fnv1a32(c.in.data(), c.in.size())) << c.in;
    EXPECT_EQ(c.h64, fnv1a(c.in.data(), c.in.size())) << c.in;
  }
}

TEST(Fnv1a, EmptyNullBufferIsTheOffsetBasis) {
  EXPECT_EQ(0x811C9DC5u, fnv1a32(nullptr, 0));
  EXPECT_EQ(0xCBF29CE484222325ull, fnv1a(nullptr, 0));
}

}  // namespace
