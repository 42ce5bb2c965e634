/*
 * Tests an allocator that manages a range of caller memory in 8-byte units and keeps all its
 * bookkeeping inside that range. The tests carve partitions out of a dirty arena, allocate, free,
 * resize or melt them, and compare the results with exact figures. Those figures rest on a
 * one-unit header per block, a minimum block of three units and a fixed cost per partition. Many
 * tests end by checking that all space has merged back into one free block, which fails if a block
 * leaked or a merge was missed.
 */
#include "kernel/base/komempartfast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "support/alloc_stress.h"
#include "support/test_seed.h"

namespace {

constexpr uint32_t kMiB = 1u << 20;

// The page alignment makes an offset into the arena a known misalignment, on which the start and
// payload positions in the tests depend.
struct alignas(4096) Arena {
  std::byte bytes[4 * kMiB];
};

// One page-aligned arena per test; partitions are carved out of it. It
// starts dirty so that nothing relies on memory being zero.
class FastPartition : public ::testing::Test {
 protected:
  FastPartition() { std::memset(arena->bytes, 0xA5, sizeof arena->bytes); }
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  std::byte* base() { return arena->bytes; }
  komempartfast* make(uint32_t offset, uint32_t length) { return komempartfastInit(base() + offset, length); }

  static komempartfastInfoRecord info(komempartfast* f) {
    komempartfastInfoRecord r{};
    // Null would mean that the tree check failed, so every use of this helper also checks the
    // tree.
    EXPECT_EQ(komempartfastInfo(f, &r), &r);
    return r;
  }
  // Empty, or everything freed again: one free block holding all free space.
  static void expectOneFreeBlock(komempartfast* f, uint32_t freeBytes) {
    EXPECT_EQ(komempartfastSizeFree(f), freeBytes);
    EXPECT_EQ(komempartfastMaxBlockSizeFree(f), freeBytes);
    komempartfastInfoRecord r = info(f);
    EXPECT_EQ(r.freeBytes, freeBytes);
    EXPECT_EQ(r.allocatedBytes, 0u);
    // 40 fixed bytes plus the 8-byte header of the only block.
    EXPECT_EQ(r.overheadBytes, 48u);
  }
  // The header is the unit directly before the payload. Its size field counts units and includes
  // the header itself; freeBefore gives the units of a free block just before it.
  static komempartfastBlockHeader* header(void* payload) {
    return static_cast<komempartfastBlockHeader*>(payload) - 1;
  }
};

// Free payload of an empty partition that spans so many units. The 7 are five units of fixed
// overhead, one block header and one unit that the info figures leave out: 4096 bytes are 512
// units, so 505 units or 4040 bytes are free.
constexpr uint32_t freeOf(uint32_t units) { return (units - 7) * 8; }

TEST_F(FastPartition, OneMebibyteReportsAllButSevenUnitsFree) {
  komempartfast* f = make(0, kMiB);
  // The partition's own record sits at the start of the memory it manages.
  ASSERT_EQ(static_cast<void*>(f), static_cast<void*>(base()));
  expectOneFreeBlock(f, freeOf(131072));
}

TEST_F(FastPartition, InitAlignsStartAndRefusesTooShortMemory) {
  // At least 72 usable bytes are needed: 9 units less 7 leave the 2-unit payload of the smallest
  // block. From offset 3 the start moves up by 5 bytes, so length 77 just suffices and 76 does
  // not. In the last case the 5 skipped bytes exceed the length of 2, which must not wrap into a
  // huge size.
  struct Case {
    uint32_t offset, length;
    bool made;
    uint32_t freeBytes;
  } cases[] = {
      {0, 0, false, 0},      {0, 39, false, 0},       {0, 40, false, 0},
      {0, 71, false, 0},     {0, 72, true, freeOf(9)}, {0, 79, true, freeOf(9)},
      {3, 76, false, 0},     {3, 77, true, freeOf(9)}, {5, 4096 + 3, true, freeOf(512)},
      {3, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length);
    komempartfast* f = make(c.offset, c.length);
    if (!c.made) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 8, 0u);
    // The start may only be rounded up, or the partition would write below the caller's memory.
    EXPECT_GE(reinterpret_cast<std::byte*>(f), base() + c.offset);
    expectOneFreeBlock(f, c.freeBytes);
  }
  EXPECT_EQ(komempartfastInit(nullptr, 4096), nullptr);
}

TEST_F(FastPartition, SmallestAllocationTakesThreeUnits) {
  komempartfast* f = make(0, kMiB);
  for (uint32_t size : {0u, 1u, 16u}) {
    void* p = komempartfastAlloc(f, size, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(komempartfastSizeFree(f), freeOf(131072) - 24) << "size " << size;
    // Allocated bytes count the payload without its header: 16 here, although free space fell by
    // 24.
    EXPECT_EQ(info(f).allocatedBytes, 16u);
    komempartfastFree(f, p);
  }
  // One byte more takes a fourth unit: (17 + 15) / 8 = 4, so 32 bytes go.
  void* p = komempartfastAlloc(f, 17, 0);
  EXPECT_EQ(komempartfastSizeFree(f), freeOf(131072) - 32);
  komempartfastFree(f, p);
  expectOneFreeBlock(f, freeOf(131072));
}

TEST_F(FastPartition, AlignedAllocationLeavesItsLeadFreeAndMergesBack) {
  komempartfast* f = make(0, kMiB);
  // Nothing is allocated yet, so this is the sum that free, allocated and overhead bytes must keep
  // making up.
  const uint32_t total = info(f).freeBytes + info(f).overheadBytes;
  for (uint32_t alignment : {16u, 64u, 4096u, 65536u}) {
    SCOPED_TRACE(alignment);
    // A first small block moves the next payload off any large boundary.
    void* first = komempartfastAlloc(f, 1, 0);
    void* p = komempartfastAlloc(f, 100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    komempartfastInfoRecord r = info(f);
    // The small block has a 16-byte payload. 100 bytes take (100 + 15) / 8 = 14 units, 13 without
    // the header.
    EXPECT_EQ(r.allocatedBytes, 16u + 13 * 8);
    EXPECT_EQ(r.freeBytes + r.allocatedBytes + r.overheadBytes, total);
    // None of these boundaries follows the first block, so the skipped
    // lead and the tail are free blocks of their own beside the two
    // allocated ones, and the lead counts as free space.
    EXPECT_EQ(r.overheadBytes, 40u + 8 * 4);
    // This free has to merge on both sides, with the lead and with the tail.
    komempartfastFree(f, p);
    komempartfastFree(f, first);
    expectOneFreeBlock(f, freeOf(131072));
  }
}

TEST_F(FastPartition, FreeingThreeNeighboursInAnyOrderLeavesOneBlock) {
  komempartfast* f = make(0, 64 * 1024);
  // The order starts sorted, because std::next_permutation visits all six orders only from there.
  std::array<int, 3> order{0, 1, 2};
  do {
    // A braced list is evaluated from left to right, so the three blocks lie side by side in this
    // order.
    void* p[3] = {komempartfastAlloc(f, 40, 0), komempartfastAlloc(f, 8, 0), komempartfastAlloc(f, 200, 0)};
    for (int i : order) EXPECT_EQ(komempartfastFree(f, p[i]), 0);
    expectOneFreeBlock(f, freeOf(8192));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(FastPartition, DoubleFreeChangesNothing) {
  komempartfast* f = make(0, 64 * 1024);
  void* a = komempartfastAlloc(f, 40, 0);
  void* b = komempartfastAlloc(f, 40, 0);
  void* c = komempartfastAlloc(f, 40, 0);
  // Its neighbours are both live, so b merges with nothing and its header is still in place for
  // the second free to recognise.
  komempartfastFree(f, b);
  komempartfastInfoRecord before = info(f);
  uint32_t freeBefore = komempartfastSizeFree(f);
  EXPECT_EQ(komempartfastFree(f, b), 0);
  komempartfastInfoRecord after = info(f);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(komempartfastSizeFree(f), freeBefore);
  komempartfastFree(f, a);
  komempartfastFree(f, c);
  expectOneFreeBlock(f, freeOf(8192));
}

// A header that disagrees with its neighbour frees nothing and loses
// nothing: once repaired, everything still merges back.
TEST_F(FastPartition, DamagedNeighbourHeaderFreesNothing) {
  enum Damage { FollowerMark, PredecessorSize };
  for (Damage damage : {FollowerMark, PredecessorSize}) {
    SCOPED_TRACE(damage);
    komempartfast* f = make(0, 64 * 1024);
    void* p[4];
    for (void*& q : p) q = komempartfastAlloc(f, 40, 0);  // six units each
    uint32_t* word;
    void* victim;
    void* rest;
    if (damage == FollowerMark) {
      // Freeing p[0] should merge it with the free p[1], whose length is also noted in p[2]'s
      // header. The two records of that length are made to disagree.
      komempartfastFree(f, p[1]);
      word = &header(p[2])->freeBefore;  // describes the free p[1]
      victim = p[0];
      rest = p[2];
    } else {
      komempartfastFree(f, p[0]);
      komempartfastFree(f, p[2]);
      // Here the free block in front is damaged, so p[1]'s note of its length no longer matches
      // its size.
      word = &header(p[0])->size;  // what p[1]'s free-before must match
      victim = p[1];
      rest = p[3];
    }
    uint32_t saved = *word;
    *word = saved + 1;
    uint32_t freeBefore = komempartfastSizeFree(f);
    uint32_t maxBefore = komempartfastMaxBlockSizeFree(f);
    // The answer is 0 although nothing was freed, so only the figures reveal it.
    EXPECT_EQ(komempartfastFree(f, victim), 0);
    EXPECT_EQ(komempartfastSizeFree(f), freeBefore);
    EXPECT_EQ(komempartfastMaxBlockSizeFree(f), maxBefore);
    *word = saved;
    komempartfastFree(f, victim);
    komempartfastFree(f, rest);
    // In the other case p[3] was already freed as rest.
    if (damage == FollowerMark) komempartfastFree(f, p[3]);
    expectOneFreeBlock(f, freeOf(8192));
  }
}

TEST_F(FastPartition, ReallocShrinksInPlaceAndKeepsContents) {
  komempartfast* f = make(0, 64 * 1024);
  auto* p = static_cast<uint8_t*>(komempartfastAlloc(f, 200, 0));
  // Keeps the cut-off tail from merging with the free space behind it, which would save the tail's
  // header and change the count below.
  void* guard = komempartfastAlloc(f, 8, 0);
  std::memset(p, 0x5A, 200);
  uint32_t freeBefore = komempartfastSizeFree(f);
  EXPECT_EQ(komempartfastRealloc(f, p, 50, 8), p);
  // 50 bytes take (50 + 15) / 8 = 8 units, header included.
  EXPECT_EQ(header(p)->size, 8u);
  // The 26-unit block keeps 8; the 18-unit tail is free and counted.
  EXPECT_EQ(komempartfastSizeFree(f), freeBefore + 17 * 8);
  EXPECT_TRUE(std::all_of(p, p + 50, [](uint8_t b) { return b == 0x5A; }));
  komempartfastFree(f, p);
  komempartfastFree(f, guard);
  expectOneFreeBlock(f, freeOf(8192));
}

TEST_F(FastPartition, ReallocGrowsIntoFreeSuccessorInPlace) {
  komempartfast* f = make(0, 64 * 1024);
  auto* p = static_cast<uint8_t*>(komempartfastAlloc(f, 100, 0));
  void* next = komempartfastAlloc(f, 100, 0);
  // Keeps the freed successor at exactly 14 units by separating it from the large free remainder.
  void* guard = komempartfastAlloc(f, 8, 0);
  for (int i = 0; i < 100; ++i) p[i] = static_cast<uint8_t>(i);
  komempartfastFree(f, next);
  EXPECT_EQ(komempartfastRealloc(f, p, 180, 0), p);
  // 180 bytes take (180 + 15) / 8 = 24 units, out of the 14 + 14 now available.
  EXPECT_EQ(header(p)->size, 24u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i);
  // Exactly the successor's 14 units filled to 24: a 4-unit tail is left free.
  EXPECT_EQ(header(guard)->freeBefore, 4u);
  komempartfastFree(f, p);
  komempartfastFree(f, guard);
  expectOneFreeBlock(f, freeOf(8192));
}

TEST_F(FastPartition, ReallocMovesWhenItCannotGrowOrAlignInPlace) {
  komempartfast* f = make(0, 64 * 1024);
  for (uint32_t alignment : {0u, 64u}) {
    SCOPED_TRACE(alignment);
    auto* p = static_cast<uint8_t*>(komempartfastAlloc(f, 16, 0));  // payload at 48: not 64-aligned
    // Occupies the space right behind p, so p cannot grow where it is.
    void* blocker = komempartfastAlloc(f, 8, 0);
    for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(0xC0 + i);
    // With an alignment the size stays at 16, so the address is the only reason to move. Without
    // one, the growth to 300 is.
    uint32_t size = alignment ? 16 : 300;
    auto* q = static_cast<uint8_t*>(komempartfastRealloc(f, p, size, alignment));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % std::max(alignment, 8u), 0u);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(q[i], 0xC0 + i);
    // The old block p is not freed here: the realloc that moved it has already done so, as the
    // single free block below confirms.
    komempartfastFree(f, blocker);
    komempartfastFree(f, q);
    expectOneFreeBlock(f, freeOf(8192));
  }
}

TEST_F(FastPartition, ReallocOfNullAllocatesAndRefusalKeepsTheBlock) {
  komempartfast* f = make(0, 4096);
  auto* p = static_cast<uint8_t*>(komempartfastRealloc(f, nullptr, 32, 0));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x77, 32);
  EXPECT_EQ(komempartfastRealloc(f, p, 8192, 0), nullptr);
  // No power of two that fits in 32 bits is this large, so rounding the alignment up must end in a
  // refusal.
  EXPECT_EQ(komempartfastRealloc(f, p, 16, 0x80000001u), nullptr);
  // Adding 15 to this size wraps to exactly 0. Unchecked, the request would look tiny and succeed
  // in place.
  EXPECT_EQ(komempartfastRealloc(f, p, UINT32_MAX - 14, 0), nullptr);
  EXPECT_TRUE(std::all_of(p, p + 32, [](uint8_t b) { return b == 0x77; }));
  EXPECT_NE(info(f).allocatedBytes, 0u);
  komempartfastFree(f, p);
  expectOneFreeBlock(f, freeOf(512));
}

TEST_F(FastPartition, RefusedAllocationLeavesPartitionUnchanged) {
  komempartfast* f = make(0, 4096);
  void* keep = komempartfastAlloc(f, 100, 0);
  komempartfastInfoRecord before = info(f);
  uint32_t freeBefore = komempartfastSizeFree(f);
  struct Case {
    uint32_t size, alignment;
  } cases[] = {{4096, 0}, {UINT32_MAX - 14, 0}, {UINT32_MAX, 8}, {8, 0x80000001u}, {8, 0x80000000u}, {3900, 64}};
  for (const Case& c : cases) {
    EXPECT_EQ(komempartfastAlloc(f, c.size, c.alignment), nullptr) << c.size << "@" << c.alignment;
    komempartfastInfoRecord after = info(f);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(komempartfastSizeFree(f), freeBefore);
  }
  // The largest block that still fits is exactly the largest free one.
  uint32_t largest = komempartfastMaxBlockSizeFree(f);
  // Here largest is 3928 bytes, which takes 492 units with the header: the whole free block, with
  // no tail left over.
  void* all = komempartfastAlloc(f, largest, 0);
  EXPECT_NE(all, nullptr);
  EXPECT_EQ(komempartfastSizeFree(f), 0u);
  komempartfastFree(f, all);
  komempartfastFree(f, keep);
  expectOneFreeBlock(f, freeOf(512));
}

TEST_F(FastPartition, NullArgumentsAreRefused) {
  komempartfast* f = make(0, 4096);
  komempartfastInfoRecord r;
  EXPECT_EQ(komempartfastAlloc(nullptr, 8, 0), nullptr);
  EXPECT_EQ(komempartfastRealloc(nullptr, nullptr, 8, 0), nullptr);
  // Freeing null succeeds with 0, even without a partition, while the calls that return a pointer
  // answer null.
  EXPECT_EQ(komempartfastFree(f, nullptr), 0);
  EXPECT_EQ(komempartfastFree(nullptr, nullptr), 0);
  EXPECT_EQ(komempartfastInfo(f, nullptr), nullptr);
  EXPECT_EQ(komempartfastInfo(nullptr, &r), nullptr);
  EXPECT_EQ(komempartfastMelt(f, nullptr), nullptr);
  EXPECT_EQ(komempartfastMelt(nullptr, f), nullptr);
  expectOneFreeBlock(f, freeOf(512));
}

TEST_F(FastPartition, MeltOfAdjoiningMemoryYieldsOneFreeBlock) {
  komempartfast* first = make(0, 4096);
  komempartfast* second = make(4096, 8192);
  // The second partition's fixed overhead becomes free space. Apart they offer 4040 + 8136 bytes,
  // melted 12232, which is 56 more.
  EXPECT_EQ(komempartfastMelt(first, second), first);
  expectOneFreeBlock(first, freeOf(512 + 1024));
  // More than either partition could have given alone.
  void* big = komempartfastAlloc(first, 10000, 0);
  ASSERT_NE(big, nullptr);
  komempartfastFree(first, big);
  expectOneFreeBlock(first, freeOf(512 + 1024));
}

TEST_F(FastPartition, MeltKeepsLiveBlocksOfBothPartitions) {
  komempartfast* first = make(0, 4096);
  komempartfast* second = make(4096, 4096);
  // With no free space left in first, the seam lies directly behind a live block.
  void* a = komempartfastAlloc(first, komempartfastMaxBlockSizeFree(first), 0);  // all of first
  void* b = komempartfastAlloc(second, 64, 0);
  std::memset(b, 0x22, 64);
  komempartfastMelt(first, second);
  EXPECT_TRUE(std::all_of(static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + 64, [](uint8_t x) { return x == 0x22; }));
  komempartfastFree(first, a);
  // b was allocated from second, but after the melt it is freed through first.
  komempartfastFree(first, b);
  expectOneFreeBlock(first, freeOf(1024));
}

// Separate memory on either side: a bridge block stays allocated for good,
// and the second's free space serves allocations through the first.
TEST_F(FastPartition, MeltAcrossAGapBridgesIt) {
  struct Case {
    uint32_t firstOffset, secondOffset;
  } cases[] = {{0, 2 * kMiB}, {2 * kMiB, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstOffset);
    komempartfast* first = make(c.firstOffset, 4096);
    komempartfast* second = make(c.secondOffset, 64 * 1024);
    komempartfastMelt(first, second);
    // Nothing merges across the gap, so each range keeps its own 7 units of cost: 4040 + 65480
    // bytes.
    EXPECT_EQ(komempartfastSizeFree(first), freeOf(512) + freeOf(8192));
    EXPECT_EQ(komempartfastMaxBlockSizeFree(first), freeOf(8192));
    auto* big = static_cast<std::byte*>(komempartfastAlloc(first, 20000, 0));
    ASSERT_NE(big, nullptr);
    // 20000 bytes exceed the first range, so the block must lie within the second.
    EXPECT_GE(big, reinterpret_cast<std::byte*>(second));
    EXPECT_LT(big, reinterpret_cast<std::byte*>(second) + 64 * 1024);
    void* small = komempartfastAlloc(first, 3000, 0);
    ASSERT_NE(small, nullptr);
    komempartfastFree(first, big);
    komempartfastFree(first, small);
    EXPECT_EQ(komempartfastSizeFree(first), freeOf(512) + freeOf(8192));
    komempartfastInfoRecord r;
    EXPECT_NE(komempartfastInfo(first, &r), nullptr);
  }
}

TEST_F(FastPartition, InfoFailsOnDamagedTree) {
  komempartfast* f = make(0, 4096);
  // Only the root's colour is changed; links and sizes stay intact, so the check has to look at
  // colours too.
  f->tree.root->colour = 1;
  komempartfastInfoRecord r;
  EXPECT_EQ(komempartfastInfo(f, &r), nullptr);
  f->tree.root->colour = 0;
  // Success after the repair shows that the failed check itself altered nothing.
  EXPECT_EQ(komempartfastInfo(f, &r), &r);
}

TEST_F(FastPartition, ShowPrintsTheFigures) {
  komempartfast* f = make(0, 4096);
  // Leaves one allocated and one free block, so the overhead is 40 + 2 * 8 = 56 and the free space
  // 4088 - 16 - 56 = 4016.
  komempartfastAlloc(f, 1, 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(komempartfastShow(f), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  char expected[512];
  // The pointer is formatted by the same conversion as in the output, because the text that %p
  // gives differs between platforms.
  std::snprintf(expected, sizeof expected,
                "== komempartfastShow ===============================================\n"
                "Mem partition starting at 0x%p with length %d\n"
                "allocated: 16    free: %d   overhead: 56\n"
                "====================================================================\n",
                static_cast<void*>(f), 4088, 4088 - 16 - 56);
  EXPECT_EQ(out, expected);
}

TEST_F(FastPartition, SeededStressAgainstShadowModel) {
  const uint32_t length = kMiB;
  komempartfast* f = make(0, length);
  const uint32_t initial = komempartfastSizeFree(f);
  const uint32_t total = info(f).freeBytes + info(f).overheadBytes;
  testsupport::AllocStressTarget t{
      f, komempartfastAlloc, komempartfastFree, komempartfastRealloc,
      [f](uint32_t size, uint32_t alignment) {
        uint32_t c = 8;
        while (c < alignment) c <<= 1;
        // Units for header and payload, at least three, plus the longest lead an alignment can
        // cost. Size 1 without alignment needs 3, so a refusal is accepted only while the largest
        // free payload is below 16 bytes.
        uint32_t need = std::max((size + 15) / 8, 3u) + c / 8 - 1;
        return komempartfastMaxBlockSizeFree(f) / 8 + 1 < need;
      },
      [f, total](uint64_t liveBytes, size_t liveBlocks) {
        komempartfastInfoRecord r;
        ASSERT_EQ(komempartfastInfo(f, &r), &r) << "tree check failed";
        EXPECT_EQ(r.freeBytes + r.allocatedBytes + r.overheadBytes, total);
        EXPECT_GE(r.allocatedBytes, liveBytes);
        // Each live block costs one header; free blocks add theirs on top, hence a lower bound.
        EXPECT_GE(r.overheadBytes, 40 + 8 * liveBlocks);
        EXPECT_LE(komempartfastSizeFree(f), r.freeBytes);
        EXPECT_LE(komempartfastMaxBlockSizeFree(f), komempartfastSizeFree(f));
      }};
  testsupport::runAllocStress(t, testsupport::testSeed(0x6d656d31), 100000, 997);
  // All blocks are back after the run, so any lost unit or missed merge would show here.
  expectOneFreeBlock(f, initial);
}

}  // namespace
