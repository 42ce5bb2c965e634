/*
 * Checks a growable byte buffer in which length is both the end of the content and the write
 * position. An append writes there and moves it on, a seek moves it without writing, and
 * kobufPutByte writes without moving it. Capacity doubles until a request fits, including any
 * zeros asked for behind the data. Refused calls leave the buffer as it was.
 */
#include "kernel/base/kobuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The documented invariant: nothing but zeros behind `length`.
void expectZeroTail(const kobuf& b) {
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  for (uint32_t i = b.length; i < b.capacity; ++i) ASSERT_EQ(0, b.data[i]) << "offset " << i;
}

struct Buffer {
  // Zeroed at the start, so the destructor never works on random values if a test ends before a
  // successful init.
  kobuf b{};
  ~Buffer() { kobufFree(&b); }
};

TEST(KoBuf, AppendDoublesAndKeepsContent) {
  Buffer buf;
  ASSERT_TRUE(kobufInit(&buf.b, 4));
  EXPECT_EQ(4u, buf.b.capacity);
  EXPECT_EQ(0u, buf.b.length);
  expectZeroTail(buf.b);
  ASSERT_TRUE(kobufAppend(&buf.b, "abc", 3, 0));
  EXPECT_EQ(4u, buf.b.capacity);
  ASSERT_TRUE(kobufAppend(&buf.b, "defgh", 5, 1));  // needs 9: 4 -> 8 -> 16
  EXPECT_EQ(16u, buf.b.capacity);
  EXPECT_EQ(8u, buf.b.length);
  EXPECT_STREQ("abcdefgh", reinterpret_cast<char*>(buf.b.data));
  expectZeroTail(buf.b);
  // 8 + 10 = 18 does not fit in 16, so the capacity doubles once more.
  ASSERT_TRUE(kobufAppendFill(&buf.b, '-', 10));
  EXPECT_EQ(32u, buf.b.capacity);
  EXPECT_EQ(std::string("abcdefgh") + std::string(10, '-'), std::string(reinterpret_cast<char*>(buf.b.data)));
  expectZeroTail(buf.b);
}

TEST(KoBuf, ZerosBehindAppendedDataAreReservedAndWritten) {
  Buffer buf;
  ASSERT_TRUE(kobufInit(&buf.b, 8));
  ASSERT_TRUE(kobufAppendFill(&buf.b, 'x', 6));
  ASSERT_EQ(0, kobufSeek(&buf.b, 0, KOBUF_SEEK_SET));  // back over non-zero bytes
  ASSERT_TRUE(kobufAppend(&buf.b, "ab", 2, 3));
  EXPECT_EQ(2u, buf.b.length);
  // The three zeros overwrite old 'x' bytes without counting in length, and the sixth byte shows
  // that nothing further was touched.
  EXPECT_EQ(0, std::memcmp("ab\0\0\0x", buf.b.data, 6));
  ASSERT_TRUE(kobufAppend(&buf.b, "cdefgh", 6, 4));  // 2 + 6 + 4 = 12 > 8
  EXPECT_EQ(16u, buf.b.capacity);
  expectZeroTail(buf.b);
}

TEST(KoBuf, GrowsFromEmpty) {
  Buffer buf;
  ASSERT_TRUE(kobufInit(&buf.b, 0));
  EXPECT_EQ(0u, buf.b.capacity);
  ASSERT_TRUE(kobufPutByte(&buf.b, 'z'));  // must not loop doubling 0
  EXPECT_EQ(1u, buf.b.capacity);
  EXPECT_EQ(0u, buf.b.length);
  EXPECT_EQ('z', buf.b.data[0]);
  // Doubling runs 1, 2, 4, 8 until 5 fits. The 'z' must survive the growth although length is
  // still 0.
  ASSERT_TRUE(kobufReserve(&buf.b, 5));
  EXPECT_EQ(8u, buf.b.capacity);
  EXPECT_EQ('z', buf.b.data[0]);
}

TEST(KoBuf, ClearFindAndPutByte) {
  Buffer buf;
  ASSERT_TRUE(kobufInit(&buf.b, 8));
  ASSERT_TRUE(kobufAppend(&buf.b, "a/b/c", 5, 0));
  EXPECT_EQ(3, kobufFindLastByte(&buf.b, '/'));
  EXPECT_EQ(0, kobufFindLastByte(&buf.b, 'a'));
  EXPECT_EQ(-1, kobufFindLastByte(&buf.b, 'q'));
  ASSERT_EQ(2, kobufSeek(&buf.b, 2, KOBUF_SEEK_SET));
  EXPECT_EQ(-1, kobufFindLastByte(&buf.b, 'c'));  // only before length counts
  // Replaces the 'b' at offset 2 and leaves length where the seek put it.
  ASSERT_TRUE(kobufPutByte(&buf.b, '!'));
  EXPECT_EQ(2u, buf.b.length);
  EXPECT_EQ('!', buf.b.data[2]);
  // The seek left old bytes behind length, so clearing has to wipe those too and not just the
  // first two.
  kobufClear(&buf.b);
  EXPECT_EQ(0u, buf.b.length);
  EXPECT_EQ(8u, buf.b.capacity);
  expectZeroTail(buf.b);
}

TEST(KoBuf, SeekTable) {
  // The capacity is 8 in every case: a target of 8 is accepted and 9 is not. KOBUF_SEEK_END goes
  // to the capacity and ignores the offset, so 99 gives 8. The extreme offsets must not pass by
  // wrapping round.
  const struct {
    uint32_t startLength;
    int32_t offset;
    int whence;
    int32_t result;
  } cases[] = {
      {0, 10, KOBUF_SEEK_SET, -1}, {0, 8, KOBUF_SEEK_SET, 8},  {0, -1, KOBUF_SEEK_SET, -1},
      {5, 3, KOBUF_SEEK_CUR, 8},   {5, 4, KOBUF_SEEK_CUR, -1}, {5, -5, KOBUF_SEEK_CUR, 0},
      {5, -6, KOBUF_SEEK_CUR, -1}, {5, INT32_MAX, KOBUF_SEEK_CUR, -1}, {5, INT32_MIN, KOBUF_SEEK_CUR, -1},
      {3, 99, KOBUF_SEEK_END, 8},  {3, 0, 3, -1},
  };
  for (const auto& c : cases) {
    Buffer buf;
    ASSERT_TRUE(kobufInit(&buf.b, 8));
    // Set directly, so that the starting point does not rely on the seek being tested.
    buf.b.length = c.startLength;
    EXPECT_EQ(c.result, kobufSeek(&buf.b, c.offset, c.whence)) << c.startLength << " " << c.offset << " " << c.whence;
    EXPECT_EQ(c.result >= 0 ? static_cast<uint32_t>(c.result) : c.startLength, buf.b.length);
  }
}

TEST(KoBuf, RefusalsLeaveTheBufferAlone) {
  Buffer buf;
  ASSERT_TRUE(kobufInit(&buf.b, 8));
  ASSERT_TRUE(kobufAppend(&buf.b, "abcd", 4, 0));
  EXPECT_FALSE(kobufAppend(&buf.b, nullptr, 3, 0));
  // In 32 bits 4 + 1 + UINT32_MAX wraps to 4, which would seem to fit.
  EXPECT_FALSE(kobufAppend(&buf.b, "x", 1, UINT32_MAX));  // length overflows
  EXPECT_EQ(4u, buf.b.length);
  EXPECT_EQ(8u, buf.b.capacity);
  EXPECT_EQ(0, std::memcmp("abcd", buf.b.data, 4));
  EXPECT_FALSE(kobufInit(nullptr, 4));
  EXPECT_EQ(-1, kobufSeek(nullptr, 0, KOBUF_SEEK_SET));
}

}  // namespace
