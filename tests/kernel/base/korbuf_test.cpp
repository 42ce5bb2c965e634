/*
 * Tests a byte ring buffer in which a read or write moves all its bytes or none and answers -1.
 * The fixture's buffer holds 8 bytes, so short strings are enough to fill it and wrap round its
 * end. Fixed cases cover the limits and the notification after a write, and random traffic is
 * compared with a deque that serves as model.
 */
#include "kernel/base/korbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>

#include "kernel/rtk_lock.h"
#include "support/test_seed.h"

namespace {

struct RingBuffer : ::testing::Test {
  korbuf* rb = nullptr;
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, korbufCreate(8, &rb));
  }
  void TearDown() override { korbufDestroy(rb); }
  int write(const std::string& s) { return korbufWrite(rb, s.data(), static_cast<uint32_t>(s.size())); }
  // A refusal comes back as a text that no test writes, so it cannot pass for data.
  std::string read(uint32_t n) {
    std::string out(n, '#');
    return korbufRead(rb, out.data(), n) == 0 ? out : "<fail>";
  }
};

TEST_F(RingBuffer, FullAndEmpty) {
  EXPECT_EQ(0, korbufCanWrite(rb, 8));
  EXPECT_EQ(0, write("abcdefgh"));
  EXPECT_EQ(-1, korbufCanWrite(rb, 1));
  EXPECT_EQ(-1, korbufCanWrite(rb, 0));  // no free space at all
  EXPECT_EQ(-1, write("i"));
  EXPECT_EQ("abcdefgh", read(8));
  EXPECT_EQ("<fail>", read(1));
  EXPECT_EQ(0, korbufCanWrite(rb, 8));
}

TEST_F(RingBuffer, WrapsAround) {
  EXPECT_EQ(0, write("abcdef"));
  EXPECT_EQ("abcd", read(4));
  EXPECT_EQ(0, write("12345"));  // two bytes at the end, three at the start
  // Index 3 still shows the d that was read before: reading moves on without wiping the bytes.
  EXPECT_EQ(0, memcmp(rb->data, "345def12", 8));
  EXPECT_EQ(-1, write("xy"));  // 7 of 8 used
  EXPECT_EQ(0, write("x"));
  EXPECT_EQ("ef12345x", read(8));
  EXPECT_EQ("<fail>", read(1));
}

TEST_F(RingBuffer, AllOrNothing) {
  EXPECT_EQ(-1, write("123456789"));  // above the size
  EXPECT_EQ(-1, korbufCanWrite(rb, 9));
  EXPECT_EQ("<fail>", read(1));
  EXPECT_EQ(0, write("abc"));
  EXPECT_EQ("<fail>", read(4));  // fewer readable: nothing taken
  EXPECT_EQ("<fail>", read(9));
  EXPECT_EQ("abc", read(3));
  char c;
  // A length of zero is refused here, although korbufCanWrite accepts it while there is room.
  EXPECT_EQ(-1, korbufWrite(rb, "a", 0));
  EXPECT_EQ(-1, korbufWrite(rb, nullptr, 1));
  EXPECT_EQ(-1, korbufWrite(nullptr, "a", 1));
  EXPECT_EQ(-1, korbufRead(rb, &c, 0));
  EXPECT_EQ(-1, korbufRead(rb, nullptr, 1));
  EXPECT_EQ(-1, korbufRead(nullptr, &c, 1));
  EXPECT_EQ(-1, korbufCanWrite(nullptr, 1));
}

TEST_F(RingBuffer, WriterNotificationRunsAfterEachWrite) {
  int calls = 0;
  ASSERT_EQ(0, korbufSetNotify(rb, [](void* n) { ++*static_cast<int*>(n); }, &calls));
  write("ab");
  write("123456789");  // refused: no notification
  write("c");
  EXPECT_EQ(2, calls);
  read(3);
  EXPECT_EQ(2, calls);
  ASSERT_EQ(0, korbufSetNotify(rb, nullptr, nullptr));
  write("d");
  EXPECT_EQ(2, calls);
}

TEST_F(RingBuffer, RandomTrafficFollowsAModel) {
  std::mt19937 rng(testsupport::testSeed(42));
  std::deque<char> model;
  char next = 0;
  for (int step = 0; step < 3000; ++step) {
    // 0 to 9 covers the empty request as well as one above the buffer size.
    uint32_t n = rng() % 10;
    std::string chunk(n, '\0');
    if (rng() % 2) {
      for (char& c : chunk) c = next++;
      const size_t room = 8 - model.size();
      bool fits = n > 0 && n <= room;
      // Differs from the write check for n = 0, which passes here as long as one byte is free.
      ASSERT_EQ(room != 0 && n <= room ? 0 : -1, korbufCanWrite(rb, n)) << step;
      ASSERT_EQ(fits ? 0 : -1, korbufWrite(rb, chunk.data(), n)) << step;
      if (fits) model.insert(model.end(), chunk.begin(), chunk.end());
      else next = static_cast<char>(next - n);
    } else {
      bool there = n > 0 && n <= model.size();
      ASSERT_EQ(there ? 0 : -1, korbufRead(rb, chunk.data(), n)) << step;
      if (there) {
        ASSERT_EQ(std::string(model.begin(), model.begin() + n), chunk) << step;
        model.erase(model.begin(), model.begin() + n);
      }
    }
  }
}

TEST(RingBufferCreate, RefusesZeroSizeAndNullOutput) {
  ASSERT_EQ(0, RtkKernelInit());
  // A marker that is compared but not dereferenced; it shows that a refused create leaves the
  // output alone.
  korbuf* rb = reinterpret_cast<korbuf*>(0x1);
  EXPECT_EQ(-1, korbufCreate(0, &rb));
  EXPECT_EQ(reinterpret_cast<korbuf*>(0x1), rb);
  EXPECT_EQ(-1, korbufCreate(8, nullptr));
  korbufDestroy(nullptr);
}

}  // namespace
