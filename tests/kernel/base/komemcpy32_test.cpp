/*
 * Checks a word-wise copy and fill that call a wait function once per whole 32-bit word, and a
 * copy that takes an access width. Each case works at a chosen misalignment on buffers filled with
 * 0xEE beforehand, so that a stray write can be told from a wanted one.
 */
#include "kernel/base/komemcpy32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The wait callback gets no context pointer, so it counts in a global, which each case zeroes
// before its call.
int waits;
void countWait(uint32_t time) {
  EXPECT_EQ(1u, time);
  ++waits;
}

// A source of distinct bytes and a guarded destination, both with room to
// start at any misalignment.
struct Buffers {
  alignas(8) unsigned char source[64];
  alignas(8) unsigned char destination[64];
  Buffers() {
    // The values 1 to 64 are distinct and never 0xEE, so a copy from the wrong offset cannot pass.
    for (int i = 0; i < 64; ++i) source[i] = static_cast<unsigned char>(i + 1);
    memset(destination, 0xEE, sizeof destination);
  }
  // The destination holds exactly source[soff..soff+length) at doff.
  void expectCopied(size_t doff, size_t soff, size_t length) {
    for (size_t i = 0; i < sizeof destination; ++i) {
      unsigned char want = (i >= doff && i < doff + length) ? source[soff + i - doff] : 0xEE;
      ASSERT_EQ(want, destination[i]) << "at " << i;
    }
  }
};

TEST(PacedCopy, Copy32WaitsAfterEachWholeWord) {
  const struct {
    size_t doff, soff, length;
    // 33 bytes make eight whole words and one tail byte that causes no wait, hence 8.
    int waits;
  } cases[] = {{0, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 4, 1}, {0, 0, 11, 2}, {1, 2, 16, 4}, {3, 0, 33, 8}};
  for (auto c : cases) {
    Buffers b;
    waits = 0;
    EXPECT_EQ(b.destination + c.doff, komemcpy32Fn(b.destination + c.doff, b.source + c.soff, c.length, countWait));
    EXPECT_EQ(c.waits, waits) << c.length;
    b.expectCopied(c.doff, c.soff, c.length);
    Buffers d;
    komemcpy32(d.destination + c.doff, d.source + c.soff, c.length);
    d.expectCopied(c.doff, c.soff, c.length);
  }
}

TEST(PacedCopy, Set32AlignsTheDestinationFirst) {
  const struct {
    size_t offset, length;
    // Lead and tail bytes cause no wait: offset 2 with length 13 is 2 lead bytes, two words and 3
    // tail bytes, hence 2.
    int waits;
  } cases[] = {{0, 0, 0}, {0, 8, 2}, {1, 3, 0}, {1, 7, 1}, {3, 2, 0}, {2, 13, 2}, {1, 2, 0}};
  for (auto c : cases) {
    alignas(8) unsigned char buffer[32];
    memset(buffer, 0xEE, sizeof buffer);
    waits = 0;
    // The value is wider than a byte; only its low byte, 0xA5, may land.
    EXPECT_EQ(buffer + c.offset, komemset32Fn(buffer + c.offset, 0x1A5, c.length, countWait));
    EXPECT_EQ(c.waits, waits) << c.offset << "+" << c.length;
    for (size_t i = 0; i < sizeof buffer; ++i)
      ASSERT_EQ(i >= c.offset && i < c.offset + c.length ? 0xA5 : 0xEE, buffer[i]) << i;
    memset(buffer, 0xEE, sizeof buffer);
    komemset32(buffer + c.offset, 0, c.length);
    for (size_t i = c.offset; i < c.offset + c.length; ++i) ASSERT_EQ(0, buffer[i]);
  }
}

TEST(PacedCopy, AlignedCopyAllWidthsAndAlignments) {
  // The width must not affect the result, even for 0 and 3, which are no powers of two.
  for (uint32_t width : {0u, 1u, 2u, 3u, 4u, 8u})
    for (size_t doff = 0; doff < 4; ++doff)
      for (size_t soff = 0; soff < 4; ++soff)
        for (size_t length : {0u, 1u, 3u, 4u, 7u, 21u}) {
          Buffers b;
          EXPECT_EQ(b.destination + doff, komemcpyAligned(b.destination + doff, b.source + soff, length, width));
          b.expectCopied(doff, soff, length);
        }
}

}  // namespace
