/*
 * Exercises a pool of fixed-size elements named by handles, which hold a block number from bit 24
 * up and an index counted from 1 below it. Elements are allocated, activated, deactivated and
 * freed; the checked lookup and the iteration over objects see only active ones. The tests cover
 * growth, slot reuse, invalid handles, flat indices and concurrent allocation, and end by
 * comparing random operations with a model. Each test builds its own Pool, which makes the first
 * handles and the order of reuse predictable.
 */
#include "kernel/base/doa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "support/test_seed.h"

namespace {

// Packs a handle as the pool does: block(2, 3) is 0x02000003. In block 0 the handle equals the
// index.
constexpr doaHandle block(uint32_t b, uint32_t i) { return (b << 24) | i; }

// A pool that is destroyed with the test, so each case starts fresh.
struct Pool {
  doaPool* pool;
  Pool(uint32_t size, uint32_t count) : pool(doaCreate(size, count)) {}
  ~Pool() { doaDestroy(pool); }
  // A copy would destroy the same pool twice.
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  // Allocates and activates in one step, for tests that need elements the checked lookup resolves.
  doaHandle active() {
    doaHandle h = doaNewObject(pool);
    EXPECT_EQ(1, doaActivateObject(pool, h));
    return h;
  }
};

TEST(doa, FirstHandleIsOneAndZeroNeverComesOut) {
  Pool p(16, 4);
  ASSERT_NE(nullptr, p.pool);
  EXPECT_EQ(1u, doaNewObject(p.pool));
  // Starting from 4 slots the pool has to grow several times here, so block boundaries are covered
  // too.
  for (int n = 0; n < 100; ++n) EXPECT_NE(0u, doaNewObject(p.pool));
}

TEST(doa, RefusesEmptyPool) { EXPECT_EQ(nullptr, doaCreate(16, 0)); }

TEST(doa, GrowsByDoublingIntoNewBlocks) {
  Pool p(8, 2);
  std::vector<doaHandle> got;
  for (int n = 0; n < 16; ++n) got.push_back(doaNewObject(p.pool));
  // The blocks hold 2, 2, 4 and 8 elements. Each new one is as large as all before it together, so
  // the total doubles from 2 to 4, 8 and 16.
  std::vector<doaHandle> want = {1,           2,           block(1, 1), block(1, 2), block(2, 1), block(2, 2),
                                 block(2, 3), block(2, 4), block(3, 1), block(3, 2), block(3, 3), block(3, 4),
                                 block(3, 5), block(3, 6), block(3, 7), block(3, 8)};
  EXPECT_EQ(want, got);
}

TEST(doa, StatesFollowTheLifecycle) {
  Pool p(16, 4);
  doaHandle h = doaNewObject(p.pool);
  // The unchecked lookup answers before activation and after the free, so raw serves as the fixed
  // address to compare with.
  void* raw = doaGetObjectDataUnchecked(p.pool, h);
  ASSERT_NE(nullptr, raw);
  EXPECT_EQ(uint32_t{DOA_ALLOCATED}, doaGetObjectState(p.pool, h));
  EXPECT_EQ(1, doaIsAllocated(p.pool, h));
  EXPECT_EQ(nullptr, doaGetObjectData(p.pool, h));
  // Only an active element can be deactivated, so this is refused.
  EXPECT_EQ(0, doaDeactivateObject(p.pool, h));

  EXPECT_EQ(1, doaActivateObject(p.pool, h));
  EXPECT_EQ(0, doaActivateObject(p.pool, h));
  EXPECT_EQ(raw, doaGetObjectData(p.pool, h));
  EXPECT_EQ(1, doaIsActive(p.pool, h));

  EXPECT_EQ(1, doaDeactivateObject(p.pool, h));
  EXPECT_EQ(nullptr, doaGetObjectData(p.pool, h));
  // Deactivation leads back to allocated, not to freed, which is why a second activation works.
  EXPECT_EQ(1, doaActivateObject(p.pool, h));

  EXPECT_EQ(1, doaFreeObject(p.pool, h));
  EXPECT_EQ(uint32_t{DOA_FREED}, doaGetObjectState(p.pool, h));
  EXPECT_EQ(nullptr, doaGetObjectData(p.pool, h));
  EXPECT_EQ(raw, doaGetObjectDataUnchecked(p.pool, h));
  EXPECT_EQ(0, doaFreeObject(p.pool, h));
  // A freed element cannot go straight back to active; it has to be handed out again first.
  EXPECT_EQ(0, doaActivateObject(p.pool, h));
}

TEST(doa, InvalidHandlesResolveToNothing) {
  Pool p(16, 4);
  // This fills block 0, so handle 5 lies just past its end and block 1 does not exist yet.
  for (int n = 0; n < 4; ++n) p.active();
  // Slot 0 of every block and indices past a block's end or in a missing
  // block all land on a reserved slot that no operation can claim.
  for (doaHandle h : {doaHandle{0}, doaHandle{5}, doaHandle{0x00FFFFFF}, block(1, 1), block(31, 2), block(0, 0)}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(nullptr, doaGetObjectData(p.pool, h));
    EXPECT_EQ(uint32_t{DOA_FREE}, doaGetObjectState(p.pool, h));
    EXPECT_EQ(0, doaActivateObject(p.pool, h));
    EXPECT_EQ(0, doaDeactivateObject(p.pool, h));
    EXPECT_EQ(0, doaFreeObject(p.pool, h));
  }
  // Nothing above disturbed the real elements.
  for (doaHandle h = 1; h <= 4; ++h) EXPECT_EQ(1, doaIsActive(p.pool, h));
}

TEST(doa, TopBitsOfAHandleAreIgnored) {
  Pool p(16, 2);
  p.active();
  p.active();
  doaHandle h = p.active();  // block 1, index 1
  ASSERT_EQ(block(1, 1), h);
  // Bits 24 to 28 carry the block, 0 to 31; the three bits above them must not change which
  // element is meant.
  for (uint32_t top : {0x20000000u, 0x40000000u, 0x80000000u, 0xE0000000u}) {
    EXPECT_EQ(doaGetObjectData(p.pool, h), doaGetObjectData(p.pool, h | top));
    EXPECT_EQ(1, doaIsActive(p.pool, h | top));
  }
  EXPECT_EQ(1, doaFreeObject(p.pool, h | 0xE0000000u));
  EXPECT_EQ(0, doaIsActive(p.pool, h));
}

TEST(doa, ReuseFollowsTheRoundRobin) {
  Pool p(16, 8);
  for (int n = 0; n < 6; ++n) doaNewObject(p.pool);
  ASSERT_EQ(1, doaFreeObject(p.pool, 3));
  // The search starts after the last index handed out (6), so 3 comes back
  // only once the search wraps.
  EXPECT_EQ(7u, doaNewObject(p.pool));
  EXPECT_EQ(8u, doaNewObject(p.pool));
  EXPECT_EQ(3u, doaNewObject(p.pool));
  // Block 0 is full again once 3 is reused, so this allocation opens block 1.
  EXPECT_EQ(block(1, 1), doaNewObject(p.pool));
}

TEST(doa, FullBlockReusesAFreedSlotBeforeGrowing) {
  Pool p(16, 8);
  for (int n = 0; n < 8; ++n) doaNewObject(p.pool);
  ASSERT_EQ(1, doaFreeObject(p.pool, 5));
  // The search goes on after 8, the last index handed out, and wraps round to 5 before a new block
  // is made.
  EXPECT_EQ(5u, doaNewObject(p.pool));
  EXPECT_EQ(block(1, 1), doaNewObject(p.pool));
}

// Counts its calls in user and answers 0 on the third. A zero answer ends the iteration, which
// then returns the handle it stopped at.
uint8_t stopAtThird(doaHandle, void* user) { return ++*static_cast<int*>(user) == 3 ? 0 : 1; }

// Answers 1 to go on; an iteration that runs to its end returns 0.
uint8_t collect(doaHandle h, void* user) {
  auto* seen = static_cast<std::vector<doaHandle>*>(user);
  seen->push_back(h);
  return 1;
}

TEST(doa, IterationVisitsActiveElementsInOrderAndStops) {
  Pool p(16, 2);
  std::vector<doaHandle> active;
  for (int n = 0; n < 8; ++n) {
    doaHandle h = doaNewObject(p.pool);
    // Every other element stays merely allocated, so the walk has to skip a neighbour in each
    // block. The active ones are 1, block(1, 1), block(2, 1) and block(2, 3).
    if (n % 2 == 0) {
      doaActivateObject(p.pool, h);
      active.push_back(h);
    }
  }
  int calls = 0;
  EXPECT_EQ(active[2], doaIterateObjects(p.pool, stopAtThird, &calls));
  EXPECT_EQ(3, calls);

  std::vector<doaHandle> seen;
  EXPECT_EQ(0u, doaIterateObjects(p.pool, collect, &seen));
  EXPECT_EQ(active, seen);

  std::vector<doaHandle> walked;
  // 0 both starts the walk and marks its end, which works because no element has that handle.
  for (doaHandle h = doaGetNextHandle(p.pool, 0); h; h = doaGetNextHandle(p.pool, h)) walked.push_back(h);
  EXPECT_EQ(active, walked);

  // Every slot of blocks 0-2 (2 + 2 + 4 usable), whatever its state.
  std::vector<doaHandle> all;
  EXPECT_EQ(0u, doaIterateAll(p.pool, collect, &all));
  EXPECT_EQ(8u, all.size());
}

// A visitor gets one user pointer, so the pool travels together with the count.
struct FreeVisit {
  doaPool* pool;
  int visits;
};

uint8_t freeVisited(doaHandle h, void* user) {
  auto* v = static_cast<FreeVisit*>(user);
  ++v->visits;
  // This changes the state of the very slot the iteration stands on, so moving on must not depend
  // on that slot still being active.
  doaFreeObject(v->pool, h);
  return 1;
}

TEST(doa, VisitorMayFreeTheElementItWasGiven) {
  Pool p(16, 4);
  for (int n = 0; n < 10; ++n) p.active();
  FreeVisit v{p.pool, 0};
  EXPECT_EQ(0u, doaIterateObjects(p.pool, freeVisited, &v));
  EXPECT_EQ(10, v.visits);
  EXPECT_EQ(0u, doaGetNextHandle(p.pool, 0));
}

TEST(doa, HandleByDataFindsTheElementOfAnyPointerInItsData) {
  Pool p(20, 2);
  std::vector<doaHandle> hs;
  // Six elements spread over blocks 0 to 2, so the lookup has to search more than the first block.
  for (int n = 0; n < 6; ++n) hs.push_back(p.active());
  for (doaHandle h : hs) {
    auto* data = static_cast<char*>(doaGetObjectData(p.pool, h));
    EXPECT_EQ(h, doaGetHandleByData(p.pool, data));
    // 19 is the last offset in a 20-byte element, so the whole range must map back and not just
    // its start.
    EXPECT_EQ(h, doaGetHandleByData(p.pool, data + 19));
  }
  int outside = 0;
  EXPECT_EQ(0u, doaGetHandleByData(p.pool, &outside));
  EXPECT_EQ(0u, doaGetHandleByData(p.pool, nullptr));
}

// flat is the element's running number, from 1, across the blocks of a pool whose first block
// holds count elements.
struct FlatCase {
  uint32_t count;
  doaHandle handle;
  uint16_t flat;
};

TEST(doa, FlatIndexRoundTrips) {
  // A flat index is the index plus the sizes of the blocks before it. With count 5, blocks 0 and 1
  // hold 5 + 5, so block(2, 7) gives 10 + 7 = 17; with 1536, block(2, 1023) gives 3072 + 1023 =
  // 4095.
  const FlatCase cases[] = {
      {2, 1, 1},           {2, 2, 2},           {2, block(1, 1), 3},  {2, block(1, 2), 4},
      {2, block(2, 1), 5}, {2, block(2, 4), 8}, {2, block(3, 1), 9},  {2, block(3, 8), 16},
      {1536, 1, 1},        {1536, 1536, 1536},  {1536, block(1, 1), 1537}, {1536, block(1, 1536), 3072},
      {1536, block(2, 1), 3073},                {1536, block(2, 1023), 4095},
      {5, block(2, 7), 17},
  };
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << std::hex << c.handle);
    // Nothing is allocated, so the conversion has to work from the pool's size alone, even for
    // blocks that do not exist yet.
    Pool p(4, c.count);
    EXPECT_EQ(c.flat, doaHandleToIndex(p.pool, c.handle));
    EXPECT_EQ(c.handle, doaIndexToHandle(p.pool, c.flat));
  }
}

TEST(doa, FlatIndexRefusesHighBlocksAndIndices) {
  Pool p(4, 2);
  // Block 16 and index 4096 are refused with 0, yet 4095 passes although block 0 holds only two
  // elements: the limit is on the number, not on the slot.
  EXPECT_EQ(0u, doaHandleToIndex(p.pool, block(16, 1)));
  EXPECT_EQ(0u, doaHandleToIndex(p.pool, 4096));
  EXPECT_EQ(4095u, doaHandleToIndex(p.pool, 4095));
}

TEST(doa, ConcurrentAllocationsNeverShareAnElement) {
  Pool p(16, 4);
  // 3200 allocations from a pool that starts with 4 slots make the threads compete during growth
  // as well.
  constexpr int kThreads = 8, kEach = 400;
  // Each thread appends only to its own vector, sized beforehand, so the pool is the only thing
  // they change together.
  std::vector<std::vector<doaHandle>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEach; ++n) got[t].push_back(doaNewObject(p.pool));
    });
  for (auto& th : threads) th.join();
  std::set<doaHandle> unique;
  for (auto& v : got)
    for (doaHandle h : v) {
      EXPECT_NE(0u, h);
      EXPECT_EQ(1, doaIsAllocated(p.pool, h));
      unique.insert(h);
    }
  // A handle given out twice would collapse in the set and leave fewer than 3200.
  EXPECT_EQ(size_t{kThreads * kEach}, unique.size());
}

// Drives the pool with random operations against a shadow map of states and
// checks after each step that every known handle has its modelled state, that
// data written through a handle stays with it, and that iteration sees
// exactly the active set.
TEST(doa, RandomOperationsMatchAShadowModel) {
  std::mt19937 rng(testsupport::testSeed(0xD0A5EED));
  Pool p(sizeof(uint32_t), 3);
  std::map<doaHandle, uint32_t> shadow;  // handle -> state
  std::map<doaHandle, uint32_t> tags;    // handle -> value written while live
  std::vector<doaHandle> known;
  uint32_t nextTag = 1;
  // Counts allocated and active elements; the limit of 40 on them below makes the run reuse slots
  // instead of growing on and on.
  auto live = [&] {
    return std::count_if(shadow.begin(), shadow.end(), [](auto& e) { return e.second != DOA_FREED; });
  };
  for (int step = 0; step < 4000; ++step) {
    int op = static_cast<int>(rng() % 4);
    // Before the first allocation there is nothing to pick, and 0 makes the other operations skip
    // their turn.
    doaHandle h = known.empty() ? 0 : known[rng() % known.size()];
    if (op == 0 && live() < 40) {
      doaHandle n = doaNewObject(p.pool);
      ASSERT_NE(0u, n);
      ASSERT_TRUE(shadow.count(n) == 0 || shadow[n] == DOA_FREED) << "handed out a live element";
      // A reused handle is already listed; adding it again would make it more likely to be picked.
      if (!shadow.count(n)) known.push_back(n);
      shadow[n] = DOA_ALLOCATED;
      tags[n] = nextTag;
      // The element is not active yet, so the checked lookup would answer null here.
      std::memcpy(doaGetObjectDataUnchecked(p.pool, n), &nextTag, sizeof nextTag);
      ++nextTag;
    } else if (op == 1 && h) {
      // The expected answer comes from the model before the call, so refused transitions are
      // tested as well as allowed ones.
      int want = shadow[h] == DOA_ALLOCATED;
      ASSERT_EQ(want, doaActivateObject(p.pool, h));
      if (want) shadow[h] = DOA_ACTIVE;
    } else if (op == 2 && h) {
      int want = shadow[h] == DOA_ACTIVE;
      ASSERT_EQ(want, doaDeactivateObject(p.pool, h));
      if (want) shadow[h] = DOA_ALLOCATED;
    } else if (op == 3 && h) {
      int want = shadow[h] == DOA_ALLOCATED || shadow[h] == DOA_ACTIVE;
      ASSERT_EQ(want, doaFreeObject(p.pool, h));
      if (want) shadow[h] = DOA_FREED;
    }
    std::vector<doaHandle> activeModel;
    for (auto& [k, s] : shadow) {
      ASSERT_EQ(s, doaGetObjectState(p.pool, k)) << "step " << step;
      if (s == DOA_ACTIVE) activeModel.push_back(k);
      // Freed elements are left out, since only live data has to stay as written.
      if (s != DOA_FREED) {
        uint32_t tag;
        std::memcpy(&tag, doaGetObjectDataUnchecked(p.pool, k), sizeof tag);
        ASSERT_EQ(tags[k], tag);
      }
    }
    std::vector<doaHandle> walked;
    for (doaHandle a = doaGetNextHandle(p.pool, 0); a; a = doaGetNextHandle(p.pool, a)) walked.push_back(a);
    // Block and index order is numeric order of handles without top bits.
    std::sort(activeModel.begin(), activeModel.end());
    ASSERT_EQ(activeModel, walked) << "step " << step;
  }
}

}  // namespace
