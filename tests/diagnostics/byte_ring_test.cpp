/*
 * Exercises a byte ring over a caller's buffer: which capacity it settles on, which arguments it
 * refuses, and how reads and writes behave when the ring is full, wraps or is empty. Tests look at
 * the ring's mask and positions directly as well as at the returned counts.
 */
#include "diagnostics/byte_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ByteRing, UsesTheLargestPowerOfTwoAndTheSmallerLimit) {
  const struct {
    int32_t limit, size;
    // A size of 1000 is rounded down to 512, which also caps the limit of 5000. With limit 100 and
    // size 1024 the whole buffer is used, but only 100 bytes may be filled.
    uint32_t used, limitUsed;
  } cases[] = {{5000, 1000, 512, 512}, {5000, 1024, 1024, 1024}, {100, 1024, 1024, 100}, {1, 1, 1, 1}};
  std::vector<uint8_t> buffer(1024);
  for (const auto& c : cases) {
    ByteRing ring;
    ASSERT_EQ(byteRingInit(&ring, c.limit, buffer.data(), c.size), &ring);
    EXPECT_EQ(ring.mask + 1, c.used);
    EXPECT_EQ(byteRingFree(&ring), c.limitUsed);
    EXPECT_EQ(byteRingFill(&ring), 0u);
  }
}

TEST(ByteRing, RefusesBadArguments) {
  uint8_t buffer[16];
  ByteRing ring;
  EXPECT_EQ(byteRingInit(&ring, 16, buffer, 0), nullptr);
  EXPECT_EQ(byteRingInit(&ring, 0, buffer, 16), nullptr);
  EXPECT_EQ(byteRingInit(&ring, -1, buffer, 16), nullptr);
  EXPECT_EQ(byteRingInit(&ring, 16, nullptr, 16), nullptr);
  // The size is one above 2^30.
  EXPECT_EQ(byteRingInit(&ring, 16, buffer, (1 << 30) + 1), nullptr);
}

TEST(ByteRing, AWriteThatDoesNotFitWritesNothing) {
  uint8_t buffer[8];
  ByteRing ring;
  ASSERT_TRUE(byteRingInit(&ring, 8, buffer, 8));
  EXPECT_EQ(byteRingWrite(&ring, "abcdef", 6), 6);
  // Two bytes are still free, but the answer is 0 instead of a partial 2. The next write fits
  // exactly.
  EXPECT_EQ(byteRingWrite(&ring, "xyz", 3), 0);
  EXPECT_EQ(byteRingFill(&ring), 6u);
  EXPECT_EQ(byteRingWrite(&ring, "gh", 2), 2);
  EXPECT_EQ(byteRingFree(&ring), 0u);
}

TEST(ByteRing, DataAcrossTheEndReadsBackInOrderAndPositionsKeepCounting) {
  uint8_t buffer[8];
  ByteRing ring;
  ASSERT_TRUE(byteRingInit(&ring, 8, buffer, 8));
  char out[8];
  // Each round moves 5 bytes through 8, so the second one covers positions 5 to 9 and crosses the
  // end. After ten rounds both positions are 50, not 50 modulo 8.
  for (int round = 0; round < 10; ++round) {
    char data[5];
    for (int i = 0; i < 5; ++i) data[i] = static_cast<char>('a' + (round * 5 + i) % 26);
    ASSERT_EQ(byteRingWrite(&ring, data, 5), 5);
    ASSERT_EQ(byteRingRead(&ring, out, 8), 5);
    EXPECT_EQ(std::memcmp(out, data, 5), 0) << round;
  }
  EXPECT_EQ(ring.writePos, 50u);
  EXPECT_EQ(ring.readPos, 50u);
}

TEST(ByteRing, NullDestinationSkipsAndNegativeLengthDiscards) {
  uint8_t buffer[16];
  ByteRing ring;
  ASSERT_TRUE(byteRingInit(&ring, 16, buffer, 16));
  byteRingWrite(&ring, "0123456789", 10);
  // Skipped bytes are consumed like read ones, so the next read begins at "3".
  EXPECT_EQ(byteRingRead(&ring, nullptr, 3), 3);
  char out[4] = {};
  EXPECT_EQ(byteRingRead(&ring, out, 2), 2);
  EXPECT_EQ(std::memcmp(out, "34", 2), 0);
  // Of ten bytes 3 were skipped and 2 read; the remaining 5 are dropped and counted.
  EXPECT_EQ(byteRingRead(&ring, out, -1), 5);
  EXPECT_EQ(byteRingFill(&ring), 0u);
  EXPECT_EQ(byteRingRead(&ring, out, 4), 0);
}

}  // namespace
