/*
 * Tests a ring of record pointers in which one writer publishes and several readers copy the
 * newest record. Its head is a free-running 32-bit counter, and the mask picks the slot, so the
 * slot at head holds the oldest record. koringPutCopy fills that record and puts it back as the
 * newest, while koringTakeCopy hands out the newest one. An index stays valid until the writer's
 * next target is its own slot, and the last test checks under load that no copy is a mix of two
 * records.
 */
#include "kernel/base/koring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel/base/crc32.h"
#include "kernel/base/kmalloc.h"

namespace {

TEST(KoRing, SizesAndSlots) {
  // The count is rounded up to a power of two, with 0 treated as 1, so that the mask can be slots
  // - 1.
  const struct {
    uint32_t n, slots;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {100, 128}};
  for (auto c : cases) {
    EXPECT_EQ(sizeof(koring) + sizeof(void*) * c.slots, koringSizeFor(c.n)) << c.n;
    // Storage made of pointers has the alignment the ring needs.
    std::vector<void*> memory(koringSizeFor(c.n) / sizeof(void*));
    koring* ring = koringInit(memory.data(), c.n);
    ASSERT_EQ(static_cast<void*>(memory.data()), static_cast<void*>(ring));
    EXPECT_EQ(0u, ring->head);
    EXPECT_EQ(c.slots - 1, ring->mask);
    EXPECT_EQ(reinterpret_cast<void**>(ring + 1), ring->slots);
    for (uint32_t i = 0; i < c.slots; ++i) EXPECT_EQ(KORING_EMPTY, koringGet(ring, i));
  }
  if (sizeof(void*) == 4) {
    // One slot takes 4 bytes, which leaves 16 for the header.
    EXPECT_EQ(20u, koringSizeFor(1));  // the 32-bit layout
  }
  EXPECT_EQ(nullptr, koringInit(nullptr, 4));
}

TEST(KoRing, EntryOfARingForThreeStaysValidForTwoMorePuts) {
  std::vector<void*> memory(koringSizeFor(3) / sizeof(void*));
  koring* ring = koringInit(memory.data(), 3);
  ASSERT_EQ(3u, ring->mask);
  int records[8];
  koringPut(ring, &records[0]);
  uint32_t index = 99;
  EXPECT_EQ(0u, koringLastIndex(ring, &index));
  EXPECT_EQ(0u, index);
  EXPECT_EQ(&records[0], koringGet(ring, index));
  EXPECT_EQ(1, koringIsValid(ring, index));
  koringPut(ring, &records[1]);
  koringPut(ring, &records[2]);
  EXPECT_EQ(1, koringIsValid(ring, index));  // 2 further puts
  koringPut(ring, &records[3]);
  // The record is still in its slot, but head is now 4 and 4 & 3 = 0, so the next put goes there.
  // An index is valid while head minus index is at most the mask.
  EXPECT_EQ(0, koringIsValid(ring, index));  // the third
  // The head slot holds the oldest record, the writer's next target.
  koringPut(ring, &records[4]);
  void* out = nullptr;
  // After five puts head is 5, and 5 & 3 = 1 selects the second record.
  EXPECT_EQ(&records[1], koringPeekHead(ring, &out));
  EXPECT_EQ(&records[1], out);
  EXPECT_EQ(&records[4], koringGet(ring, koringLastIndex(ring, nullptr)));
}

TEST(KoRing, ValidityAcrossTheCounterWrap) {
  std::vector<void*> memory(koringSizeFor(4) / sizeof(void*));
  koring* ring = koringInit(memory.data(), 4);
  // Starts just below the 32-bit limit, so the second put carries head over to 0.
  ring->head = 0xFFFFFFFEu;
  int record = 0;
  koringPut(ring, &record);
  const uint32_t index = koringLastIndex(ring, nullptr);
  EXPECT_EQ(0xFFFFFFFEu, index);
  koringPut(ring, &record);  // head wraps to 0
  EXPECT_EQ(0u, ring->head);
  // The unsigned difference 0 - 0xFFFFFFFE is 2, so the distance stays right across the wrap.
  EXPECT_EQ(1, koringIsValid(ring, index));
  koringPut(ring, &record);
  koringPut(ring, &record);
  EXPECT_EQ(0, koringIsValid(ring, index));
}

TEST(KoRing, PoolHandsOutTheNewestCopy) {
  koring* ring = koringCreatePool(sizeof(uint32_t) * 3, 4);
  ASSERT_NE(nullptr, ring);
  EXPECT_EQ(3u, ring->mask);
  EXPECT_EQ(4u, ring->head);  // every record put once
  uint32_t out[3] = {1, 1, 1};
  ASSERT_EQ(0, koringTakeCopy(out, ring, sizeof out));
  EXPECT_EQ(0u, out[0] | out[1] | out[2]);  // zeroed records
  for (uint32_t v = 1; v <= 10; ++v) {
    const uint32_t value[3] = {v, v * 2, v * 3};
    koringPutCopy(value, ring, sizeof value);
    ASSERT_EQ(0, koringTakeCopy(out, ring, sizeof out));
    EXPECT_EQ(v, out[0]);
    EXPECT_EQ(v * 3, out[2]);
  }
  kofree(ring);
}

TEST(KoRing, PoolOfOddCountStillFillsEverySlot) {
  for (uint32_t count : {1u, 3u, 5u}) {
    koring* ring = koringCreatePool(8, count);
    ASSERT_NE(nullptr, ring);
    for (uint32_t i = 0; i <= ring->mask; ++i) EXPECT_NE(KORING_EMPTY, koringGet(ring, i)) << count;
    // With a single slot the newest record would also be the next one written, and no copy could
    // succeed.
    ASSERT_GE(ring->mask, 1u);
    for (uint64_t v = 0; v < 20; ++v) {  // wraps more than once
      koringPutCopy(&v, ring, sizeof v);
      uint64_t out = 99;
      ASSERT_EQ(0, koringTakeCopy(&out, ring, sizeof out));
      EXPECT_EQ(v, out);
    }
    kofree(ring);
  }
  EXPECT_EQ(nullptr, koringCreatePool(0, 4));
}

TEST(KoRing, NothingToHandOut) {
  std::vector<void*> memory(koringSizeFor(4) / sizeof(void*));
  koring* ring = koringInit(memory.data(), 4);
  uint32_t out = 5;
  EXPECT_EQ(-1, koringTakeCopy(&out, ring, sizeof out));  // fresh ring: empty slots
  uint32_t value = 1;
  koringPutCopy(&value, ring, sizeof value);  // no record at the head: nothing happens
  EXPECT_EQ(0u, ring->head);

  std::vector<void*> one(koringSizeFor(1) / sizeof(void*));
  koring* single = koringInit(one.data(), 1);
  koringPut(single, &value);
  // The mask is 0, and after one put head is already 1 ahead of the index.
  EXPECT_EQ(0, koringIsValid(single, koringLastIndex(single, nullptr)));
  EXPECT_EQ(-1, koringTakeCopy(&out, single, sizeof out));  // must not spin

  koringPut(ring, &value);
  koringClear(ring);
  EXPECT_EQ(nullptr, ring->slots);
  // Looks at the first slot through the raw storage, because the ring's own pointer to it is now
  // null.
  EXPECT_EQ(KORING_EMPTY, memory[sizeof(koring) / sizeof(void*)]);
  EXPECT_EQ(KORING_EMPTY, koringGet(ring, 0));
  EXPECT_EQ(KORING_EMPTY, koringPeekHead(ring, nullptr));
  EXPECT_EQ(-1, koringTakeCopy(&out, ring, sizeof out));
  koringPut(ring, &value);  // detached: ignored
  // Clearing keeps the count of the one earlier put, and the ignored put does not raise it.
  EXPECT_EQ(1u, ring->head);
  EXPECT_EQ(5u, out);
}

// A record whose last word is the CRC of the others: any mix of two
// records (a torn copy) fails the check.
constexpr size_t kWords = 61;
struct Record {
  uint32_t sequence;
  uint32_t payload[kWords];
  uint32_t crc;
};

uint32_t recordCrc(const Record& r) {
  // Stops before the crc field, which cannot cover itself.
  return ~crc32Update(crc32GetTable(), 0xFFFFFFFFu, &r, offsetof(Record, crc));
}

TEST(KoRing, OneWriterFourReadersNeverSeeATornCopy) {
  koring* ring = koringCreatePool(sizeof(Record), 4);
  ASSERT_NE(nullptr, ring);
  Record value{};
  uint32_t sequence = 0;
  auto putNext = [&] {
    value.sequence = ++sequence;
    // The multiplier is odd, so two different sequences differ in every payload word and a mix
    // cannot go unnoticed by chance equality.
    for (size_t i = 0; i < kWords; ++i) value.payload[i] = sequence * 2654435761u + static_cast<uint32_t>(i);
    value.crc = recordCrc(value);
    koringPutCopy(&value, ring, sizeof value);
  };
  for (int i = 0; i < 4; ++i) putNext();  // no zeroed record left to read
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> torn{0}, backwards{0};
  std::atomic<uint64_t> copies{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      Record out;
      uint32_t last = 0;
      uint64_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        // A failed take is simply tried again and does not count as a copy.
        if (koringTakeCopy(&out, ring, sizeof out) != 0) continue;
        ++n;
        if (out.crc != recordCrc(out)) torn.fetch_add(1);
        if (out.sequence < last) backwards.fetch_add(1);
        last = out.sequence;
      }
      // Added once at the end, so the readers share no counter for successful copies while they
      // run.
      copies.fetch_add(n);
    });
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Reading the clock only once per 64 puts keeps the writer busy overtaking the readers.
  while (std::chrono::steady_clock::now() < end)
    for (int burst = 0; burst < 64; ++burst) putNext();
  stop = true;
  // The readers must be done before the totals are read and the ring is freed.
  for (auto& t : readers) t.join();
  EXPECT_EQ(0u, torn.load());
  EXPECT_EQ(0u, backwards.load());  // the newest never goes back in time
  EXPECT_GT(copies.load(), 0u);
  // Guards against a run with too little traffic to prove anything.
  EXPECT_GT(sequence, 1000u);
  kofree(ring);
}

}  // namespace
