/*
 * Checks operations on shared words and bytes: the masks against small tables, then the counters,
 * swap and copies, and last whether changes from four threads at once all arrive. Increment,
 * decrement and swap answer the value from before the change.
 */
#include "kernel/base/koatomic.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kernel/base/kosyslib.h"

namespace {

TEST(WordOperations, Table) {
  const struct {
    void (*op)(volatile uint32_t*, uint32_t);
    uint32_t word, mask, result;
  } cases[] = {
      {koatomicAnd, 0xF0F0F0F0u, 0x0FF00FF0u, 0x00F000F0u}, {koatomicAnd, 0xFFFFFFFFu, 0, 0},
      {koatomicOr, 0xF0F0F0F0u, 0x0FF00FF0u, 0xFFF0FFF0u},  {koatomicOr, 0, 0x80000001u, 0x80000001u},
      {koatomicXor, 0xF0F0F0F0u, 0x0FF00FF0u, 0xFF00FF00u}, {koatomicXor, 0x12345678u, 0x12345678u, 0},
  };
  for (auto c : cases) {
    volatile uint32_t word = c.word;
    c.op(&word, c.mask);
    EXPECT_EQ(c.result, word) << std::hex << c.word << " " << c.mask;
  }
  const struct {
    void (*op)(volatile uint8_t*, uint8_t);
    uint8_t byte, mask, result;
  } bytes[] = {{koatomicAnd8, 0xF0, 0x3C, 0x30}, {koatomicOr8, 0xF0, 0x3C, 0xFC}, {koatomicXor8, 0xF0, 0x3C, 0xCC}};
  for (auto c : bytes) {
    // The neighbours of the byte must stay as they are.
    volatile uint8_t around[3] = {0xAA, c.byte, 0x55};
    c.op(&around[1], c.mask);
    EXPECT_EQ(c.result, around[1]);
    EXPECT_EQ(0xAA, around[0]);
    EXPECT_EQ(0x55, around[2]);
  }
}

TEST(WordOperations, CountersAnswerThePreviousValue) {
  // Starting at the top value covers both wraps: one more gives 0, and one less than 0 gives
  // 0xFFFFFFFF.
  volatile uint32_t word = 0xFFFFFFFFu;
  EXPECT_EQ(0xFFFFFFFFu, koatomicInc(&word));
  EXPECT_EQ(0u, word);
  EXPECT_EQ(0u, koatomicDec(&word));
  EXPECT_EQ(0xFFFFFFFFu, word);
  EXPECT_EQ(0xFFFFFFFFu, koatomicSwap(&word, 42));
  EXPECT_EQ(42u, word);
  volatile uint32_t source = 0xDEADBEEFu, destination = 0;
  koatomicCopy32(&destination, &source);
  EXPECT_EQ(0xDEADBEEFu, destination);
  volatile uint8_t b = 0x7E, d8 = 0;
  koatomicCopy8(&d8, &b);
  EXPECT_EQ(0x7E, d8);
}

TEST(WordOperations, ConcurrentChangesLoseNothing) {
  volatile uint32_t counter = 0, bits = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        koatomicInc(&counter);
        // Each thread changes only its own byte of the shared word: thread 2 at i = 11 sets and
        // clears bit 2 * 8 + 3 = 19. A change that was not atomic could write back an old copy of
        // another thread's byte.
        koatomicOr(&bits, 1u << (t * 8 + i % 8));
        koatomicAnd(&bits, ~(1u << (t * 8 + i % 8)));
      }
      // Leaves the lowest bit of this thread's byte set, so the four together give 0x01010101.
      koatomicOr(&bits, 1u << (t * 8));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(80000u, counter);
  EXPECT_EQ(0x01010101u, bits);
}

TEST(WordOperations, LibraryInitAlwaysSucceeds) { EXPECT_EQ(1, syslibInit()); }

}  // namespace
