/*
 * Tests a partition that puts a lock and a single out-of-memory retry around a set of allocator
 * callbacks. The fixture supplies a counting malloc backend, a counting lock and a recording hook,
 * and the tests compare their counters with what each call should have caused. Later tests put the
 * fast partition behind the same lock, to let a hook add memory and then to run random and
 * threaded load. A record made by komempartInit is itself a backend block, so it shows in the
 * backend's figures until komempartDestroy.
 */
#include "kernel/base/komempart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/host_mutex.h"
#include "kernel/base/komempartfast.h"
#include "support/alloc_stress.h"
#include "support/test_seed.h"

namespace {

// Lock callbacks over a host mutex that count their use and can refuse.
struct TestLock {
  HostMutex* mutex = hostMutexCreate();
  int depth = 0;  // only touched with the mutex held
  int locks = 0, unlocks = 0;
  // Any value but 0 makes testLock return it without taking the mutex or counting.
  int answer = 0;
  ~TestLock() { hostMutexDestroy(mutex); }
};

int testLock(uintptr_t arg) {
  auto* l = reinterpret_cast<TestLock*>(arg);
  // A refusal leaves the mutex free, so the caller must not unlock afterwards. A stray unlock
  // would push unlocks above locks, which the tests compare.
  if (l->answer != 0) return l->answer;
  hostMutexLock(l->mutex);
  ++l->depth;
  ++l->locks;
  return 0;
}

void testUnlock(uintptr_t arg) {
  auto* l = reinterpret_cast<TestLock*>(arg);
  // The counters change before the mutex is released, because from then on another thread may be
  // changing them.
  ++l->unlocks;
  --l->depth;
  hostMutexUnlock(l->mutex);
}

// A malloc-backed backend that keeps each block's size, counts its calls,
// can answer null on demand and checks that it is only entered under lock.
struct MallocBackend {
  int allocs = 0, frees = 0, reallocs = 0;
  int refusals = 0;  // the next so many allocs and reallocs answer null
  // Any value but 0 makes backendFree return it and keep the block, which then still has to be
  // freed.
  int freeAnswer = 0;
  uint32_t live = 0;
  uint32_t lastSize = 0, lastAlignment = 0;
  const TestLock* requiredLock = nullptr;
  uint8_t dirt = 0xAA;  // new blocks are filled with it
};

// Sits directly below each payload. It holds the pointer that std::free needs, which alignment may
// have moved away from the payload, and the size that bounds the copy in backendRealloc.
struct BlockTag {
  void* raw;
  uint32_t size;
};

void enteredUnderLock(MallocBackend* b) {
  if (b->requiredLock) {
    EXPECT_EQ(b->requiredLock->depth, 1) << "backend entered without the lock";
  }
}

void* mallocBlock(uint32_t size, uint32_t alignment) {
  // Alignment 0 and anything below 8 become 8, which also keeps the division below from dividing
  // by zero.
  uint32_t c = std::max<uint32_t>(alignment, 8);
  void* raw = std::malloc(size + c + sizeof(BlockTag));
  if (!raw) return nullptr;
  // Rounds up past the tag. With a 16-byte tag, c = 16 and raw at 0x1008, the sum 0x1027 rounds
  // down to 0x1020, so the tag lies at 0x1010, still inside the raw block.
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockTag) + c - 1) / c * c;
  reinterpret_cast<BlockTag*>(p)[-1] = BlockTag{raw, size};
  return reinterpret_cast<void*>(p);
}

void* backendAlloc(void* ctx, uint32_t size, uint32_t alignment) {
  auto* b = static_cast<MallocBackend*>(ctx);
  enteredUnderLock(b);
  // Refused calls are counted and their size recorded too, so a test can tell an attempt from a
  // success.
  ++b->allocs;
  b->lastSize = size;
  b->lastAlignment = alignment;
  if (b->refusals > 0) {
    --b->refusals;
    return nullptr;
  }
  void* p = mallocBlock(size, alignment);
  std::memset(p, b->dirt, size);
  ++b->live;
  return p;
}

int backendFree(void* ctx, void* p) {
  auto* b = static_cast<MallocBackend*>(ctx);
  enteredUnderLock(b);
  ++b->frees;
  if (b->freeAnswer != 0) return b->freeAnswer;
  if (!p) return 0;
  std::free(static_cast<BlockTag*>(p)[-1].raw);
  --b->live;
  return 0;
}

// A refusal returns before the old block is touched, so the caller still owns it. Otherwise the
// block always moves, and the live count rises only when there was no old block.
void* backendRealloc(void* ctx, void* p, uint32_t size, uint32_t alignment) {
  auto* b = static_cast<MallocBackend*>(ctx);
  enteredUnderLock(b);
  ++b->reallocs;
  if (b->refusals > 0) {
    --b->refusals;
    return nullptr;
  }
  void* q = mallocBlock(size, alignment);
  if (p) {
    // The smaller size bounds the copy, so growing does not read past the old block and shrinking
    // does not write past the new one.
    std::memcpy(q, p, std::min(size, static_cast<BlockTag*>(p)[-1].size));
    std::free(static_cast<BlockTag*>(p)[-1].raw);
  } else {
    ++b->live;
  }
  return q;
}

struct Hook {
  int calls = 0;
  uintptr_t arg = 0;
  uint32_t size = 0;
  const TestLock* lock = nullptr;
  // Stays -1 unless the hook runs with a lock set, so 1 proves that it ran while the lock was
  // held.
  int depthSeen = -1;
};
// The hook's argument is a plain number under test, so the recorder is reached through this
// global. The fixture's constructor points it at the current test's hook.
Hook* currentHook = nullptr;

void recordingHook(uintptr_t arg, uint32_t size) {
  ++currentHook->calls;
  currentHook->arg = arg;
  currentHook->size = size;
  if (currentHook->lock) currentHook->depthSeen = currentHook->lock->depth;
}

class MemPart : public ::testing::Test {
 protected:
  MallocBackend backend;
  TestLock lock;
  Hook hook;
  MemPart() { currentHook = &hook; }

  komempart* make() {
    return komempartInit(&backend, backendAlloc, backendFree, backendRealloc, reinterpret_cast<uintptr_t>(&lock),
                         testLock, testUnlock);
  }
};

TEST_F(MemPart, InitRefusesMissingAllocatorCallbacks) {
  EXPECT_EQ(komempartInit(&backend, nullptr, backendFree, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(komempartInit(&backend, backendAlloc, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
  komempart record;
  EXPECT_EQ(komempartInitStatic(nullptr, &backend, backendAlloc, backendFree, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(komempartInitStatic(&record, &backend, nullptr, backendFree, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(komempartInitStatic(&record, &backend, backendAlloc, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
  // Missing callbacks are refused before the backend is asked for anything.
  EXPECT_EQ(backend.allocs, 0);
  // One refusal is enough to make init fail, so init does not try a second time.
  backend.refusals = 1;
  EXPECT_EQ(make(), nullptr);
}

TEST_F(MemPart, RecordLivesInItsBackendUntilDestroyed) {
  komempart* p = make();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(backend.allocs, 1);
  EXPECT_EQ(backend.lastSize, sizeof(komempart));
  EXPECT_EQ(backend.lastAlignment, 0u);
  EXPECT_EQ(backend.live, 1u);
  EXPECT_EQ(p->backend, &backend);
  EXPECT_EQ(p->hookArg, 0u);
  EXPECT_EQ(komempartDestroy(p), 0);
  EXPECT_EQ(backend.live, 0u);
  EXPECT_EQ(lock.locks, lock.unlocks);
  EXPECT_EQ(lock.depth, 0);
}

TEST_F(MemPart, NullCallbacksTakeTheDefaults) {
  // The record is a local variable, not a backend block. It must not go to komempartDestroy, which
  // would hand it to the backend's free.
  komempart record;
  ASSERT_EQ(komempartInitStatic(&record, &backend, backendAlloc, backendFree, nullptr, 0, nullptr, nullptr), &record);
  komempartSetOomHook(&record, recordingHook, 5);
  void* q = komempartAlloc(&record, 24, 0);
  ASSERT_NE(q, nullptr);
  // The default realloc refuses; being a shortage of 32 bytes, it earns the hook.
  EXPECT_EQ(komempartRealloc(&record, q, 32, 0), nullptr);
  EXPECT_EQ(hook.calls, 1);
  EXPECT_EQ(hook.size, 32u);
  // The refused realloc left q allocated, so it is still the caller's to free.
  EXPECT_EQ(komempartFree(&record, q), 0);
  EXPECT_EQ(backend.live, 0u);
}

TEST_F(MemPart, RefusedLockReachesNoBackend) {
  komempart* p = make();
  void* held = komempartAlloc(p, 16, 0);
  komempartSetOomHook(p, recordingHook, 1);
  lock.answer = 7;
  // Zeroes the counters but carries the live count over, since the record and the held block still
  // exist.
  backend = MallocBackend{.live = backend.live};
  EXPECT_EQ(komempartAlloc(p, 16, 0), nullptr);
  EXPECT_EQ(komempartAllocClear(p, 16, 0), nullptr);
  EXPECT_EQ(komempartRealloc(p, held, 64, 0), nullptr);
  // A refused lock makes free answer -1, not the lock's own 7, while destroy passes the 7 on.
  EXPECT_EQ(komempartFree(p, held), -1);
  EXPECT_EQ(backend.allocs + backend.reallocs + backend.frees, 0);
  EXPECT_EQ(hook.calls, 0);
  // Destroy still frees the record and reports the refusal.
  EXPECT_EQ(komempartDestroy(p), 7);
  EXPECT_EQ(backend.frees, 1);
  EXPECT_EQ(lock.unlocks, lock.locks);
  lock.answer = 0;
  // The record is gone by now, so the held block can only go back to the backend directly.
  backendFree(&backend, held);
  EXPECT_EQ(backend.live, 0u);
}

TEST_F(MemPart, DestroyReportsFailures) {
  EXPECT_EQ(komempartDestroy(nullptr), -1);
  komempart* p = make();
  backend.freeAnswer = 3;
  // The backend's own answer, 3, is not passed on: a failed free of the record is reported as -1.
  EXPECT_EQ(komempartDestroy(p), -1);
  EXPECT_EQ(lock.unlocks, lock.locks);
  backend.freeAnswer = 0;
  // The failed free kept the record's block, so it is released here by hand.
  backendFree(&backend, p);
}

TEST_F(MemPart, OutOfMemoryHookRunsOnceUnderLockThenRetries) {
  komempart* p = make();
  // Set after make, so init's own allocation is not checked, but every later entry is, including
  // the free in komempartDestroy.
  backend.requiredLock = &lock;
  ASSERT_EQ(komempartSetOomHook(p, recordingHook, 42), 0);
  struct Case {
    uint32_t size;
    int refusals;
    bool succeeds;
    // The hook runs at most once and is followed by one retry. With 1000 refusals pending there
    // are still just 2 attempts, and with a single refusal the second attempt succeeds.
    int hookCalls, allocCalls;
  } cases[] = {
      {0, 1000, false, 0, 1},  // nothing was asked for: no shortage
      {100, 1000, false, 1, 2},
      {100, 1, true, 1, 2},
      {100, 0, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << " refusals " << c.refusals);
    // Drops the count left by the record or the case before.
    backend.allocs = 0;
    backend.refusals = c.refusals;
    // Assigns into the same object, so currentHook stays valid.
    hook = Hook{.lock = &lock};
    void* q = komempartAlloc(p, c.size, 0);
    EXPECT_EQ(q != nullptr, c.succeeds);
    EXPECT_EQ(hook.calls, c.hookCalls);
    EXPECT_EQ(backend.allocs, c.allocCalls);
    if (c.hookCalls) {
      EXPECT_EQ(hook.arg, 42u);
      EXPECT_EQ(hook.size, c.size);
      EXPECT_EQ(hook.depthSeen, 1);
    }
    backend.refusals = 0;
    // In the failing cases q is null, which backendFree accepts without changing the live count.
    komempartFree(p, q);
  }
  backend.refusals = 1000;
  hook = Hook{};
  // Realloc follows the same rule as alloc: attempt, hook, one more attempt, then null.
  EXPECT_EQ(komempartRealloc(p, nullptr, 64, 0), nullptr);
  EXPECT_EQ(hook.calls, 1);
  EXPECT_EQ(backend.reallocs, 2);
  backend.refusals = 0;
  EXPECT_EQ(lock.locks, lock.unlocks);
  komempartDestroy(p);
}

TEST_F(MemPart, NullHookRestoresTheNoOpAndKeepsItsArgument) {
  komempart* p = make();
  EXPECT_EQ(komempartSetOomHook(nullptr, recordingHook, 1), -1);
  komempartSetOomHook(p, recordingHook, 9);
  // With a null hook the new argument is ignored too: the record keeps 9, not 3.
  EXPECT_EQ(komempartSetOomHook(p, nullptr, 3), 0);
  EXPECT_EQ(p->hookArg, 9u);
  // Two refusals are needed, because the retry takes place even when the hook does nothing.
  backend.refusals = 2;
  EXPECT_EQ(komempartAlloc(p, 10, 0), nullptr);
  EXPECT_EQ(hook.calls, 0);
  EXPECT_EQ(backend.allocs, 3);  // the record, the attempt and the retry
  komempartDestroy(p);
}

TEST_F(MemPart, AllocClearZeroesExactlyTheSize) {
  komempart* p = make();
  // The backend fills new blocks with 0xAA, so zeros can only come from the clear. 37 is no
  // multiple of 8, so a clear in whole words that dropped the tail would show.
  auto* q = static_cast<uint8_t*>(komempartAllocClear(p, 37, 16));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
  EXPECT_TRUE(std::all_of(q, q + 37, [](uint8_t b) { return b == 0; }));
  // Both attempts fail, so the clear must be skipped instead of writing through null.
  backend.refusals = 2;
  EXPECT_EQ(komempartAllocClear(p, 37, 0), nullptr);
  komempartFree(p, q);
  komempartDestroy(p);
}

// A fast partition behind a partition whose hook melts a further block of
// memory in: the retry after the hook finds the room.
struct GrowingFast {
  // Both arrays are 8-aligned and 4096 is a multiple of 8, so second begins right where first
  // ends.
  alignas(8) std::byte first[4096];
  alignas(8) std::byte second[16384];
  komempartfast* fast = nullptr;
  int melts = 0;
};

// Runs as the out-of-memory hook, with the partition's lock already held, so it works on the fast
// partition directly and not through the komempart calls.
void meltSecond(uintptr_t arg, uint32_t) {
  auto* g = reinterpret_cast<GrowingFast*>(arg);
  ++g->melts;
  komempartfastMelt(g->fast, komempartfastInit(g->second, sizeof g->second));
}

TEST_F(MemPart, HookThatMeltsMemoryInMakesTheRetrySucceed) {
  auto g = std::make_unique<GrowingFast>();
  g->fast = komempartfastInit(g->first, sizeof g->first);
  komempart* p = komempartInit(g->fast, komempartfastAlloc, komempartfastFree, komempartfastRealloc,
                               reinterpret_cast<uintptr_t>(&lock), testLock, testUnlock);
  ASSERT_NE(p, nullptr);
  komempartSetOomHook(p, meltSecond, reinterpret_cast<uintptr_t>(g.get()));
  // 10000 bytes cannot fit in the first 4096, so the first attempt fails and the hook supplies the
  // 16384 bytes for the retry.
  void* big = komempartAlloc(p, 10000, 0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(g->melts, 1);
  EXPECT_EQ(komempartFree(p, big), 0);
  EXPECT_EQ(komempartDestroy(p), 0);
  // The two blocks adjoin, so the melt seams them into one free block.
  constexpr uint32_t kUnits = (sizeof g->first + sizeof g->second) / 8;
  // 20480 bytes are 2560 units, of which 7 are lost once, not once per melted block, leaving 20424
  // bytes. Equal total and largest figures mean a single free block.
  EXPECT_EQ(komempartfastSizeFree(g->fast), (kUnits - 7) * 8);
  EXPECT_EQ(komempartfastMaxBlockSizeFree(g->fast), (kUnits - 7) * 8);
}

// Routes the stress run through the partition, so each operation takes the lock. The two null
// slots are the refusal test and the consistency check, which both callers assign before the run.
testsupport::AllocStressTarget throughPartition(komempart* p) {
  return testsupport::AllocStressTarget{
      p,
      [](void* c, uint32_t size, uint32_t alignment) {
        return komempartAlloc(static_cast<komempart*>(c), size, alignment);
      },
      [](void* c, void* q) { return komempartFree(static_cast<komempart*>(c), q); },
      [](void* c, void* q, uint32_t size, uint32_t alignment) {
        return komempartRealloc(static_cast<komempart*>(c), q, size, alignment);
      },
      nullptr, nullptr};
}

TEST_F(MemPart, SeededStressOverMallocBackend) {
  komempart* p = make();
  backend.requiredLock = &lock;
  testsupport::AllocStressTarget t = throughPartition(p);
  // The malloc backend has no fixed capacity and no refusals are queued, so a null counts as a
  // failure.
  t.mayRefuse = [](uint32_t, uint32_t) { return false; };
  t.check = [this](uint64_t, size_t liveBlocks) {
    EXPECT_EQ(backend.live, liveBlocks + 1);  // the record is one of them
    EXPECT_EQ(lock.locks, lock.unlocks);
  };
  testsupport::runAllocStress(t, testsupport::testSeed(0x6d700001), 100000, 1000);
  EXPECT_EQ(komempartDestroy(p), 0);
  // Zero after destroy shows that neither a test block nor the record leaked.
  EXPECT_EQ(backend.live, 0u);
}

struct FastArena {
  alignas(8) std::byte bytes[1 << 20];
};

TEST_F(MemPart, SeededStressOverFastPartition) {
  auto arena = std::make_unique<FastArena>();
  komempartfast* f = komempartfastInit(arena->bytes, sizeof arena->bytes);
  // Taken before komempartInit, because the record will use up part of this same arena.
  const uint32_t initial = komempartfastSizeFree(f);
  komempart* p = komempartInit(f, komempartfastAlloc, komempartfastFree, komempartfastRealloc,
                               reinterpret_cast<uintptr_t>(&lock), testLock, testUnlock);
  ASSERT_NE(p, nullptr);
  testsupport::AllocStressTarget t = throughPartition(p);
  t.mayRefuse = [f](uint32_t size, uint32_t alignment) {
    uint32_t c = 8;
    while (c < alignment) c <<= 1;
    // A refusal is acceptable only if the largest free block may be too small with the worst
    // alignment lead. Size 100 at alignment 64 needs 14 units plus a lead of up to 7, so 21. A
    // largest payload of 152 bytes is 20 units with its header, so refusing is fine, but at 160
    // bytes it is not.
    return komempartfastMaxBlockSizeFree(f) / 8 + 1 < std::max((size + 15) / 8, 3u) + c / 8 - 1;
  };
  t.check = [f](uint64_t liveBytes, size_t) {
    komempartfastInfoRecord r;
    ASSERT_EQ(komempartfastInfo(f, &r), &r);
    // The record is allocated from the arena too, and sizes round up to whole units, hence a lower
    // bound.
    EXPECT_GE(r.allocatedBytes, liveBytes + sizeof(komempart));
  };
  testsupport::runAllocStress(t, testsupport::testSeed(0x6d700002), 100000, 1000);
  EXPECT_EQ(lock.locks, lock.unlocks);
  EXPECT_EQ(komempartDestroy(p), 0);
  EXPECT_EQ(komempartfastSizeFree(f), initial);
  EXPECT_EQ(komempartfastMaxBlockSizeFree(f), initial);
}

// Without the partition's lock the unlocked fast partition would corrupt its
// tree within a few thousand interleaved operations.
TEST_F(MemPart, ConcurrentUsersShareOneFastPartitionThroughTheLock) {
  auto arena = std::make_unique<FastArena>();
  komempartfast* f = komempartfastInit(arena->bytes, sizeof arena->bytes);
  const uint32_t initial = komempartfastSizeFree(f);
  komempart* p = komempartInit(f, komempartfastAlloc, komempartfastFree, komempartfastRealloc,
                               reinterpret_cast<uintptr_t>(&lock), testLock, testUnlock);
  ASSERT_NE(p, nullptr);
  const uint32_t seed = testsupport::testSeed(0x6d700003);
  std::vector<std::thread> threads;
  std::atomic<int> damaged{0};
  for (uint32_t n = 0; n < 4; ++n) {
    threads.emplace_back([p, seed, n, &damaged] {
      // Each thread draws from its own seeded generator, so its random numbers repeat from run to
      // run even though the interleaving does not.
      std::mt19937 rng(seed + n);
      std::vector<std::pair<uint8_t*, uint32_t>> mine;
      for (int op = 0; op < 20000; ++op) {
        // An empty list always leads to an allocation, so the modulo in the other branch never
        // sees zero.
        if (mine.size() < 50 && (mine.empty() || rng() % 2)) {
          uint32_t size = 1 + rng() % 300;
          auto* q = static_cast<uint8_t*>(komempartAlloc(p, size, 0));
          if (!q) continue;
          // Each thread writes its own mark, 1 to 4, so a block handed to two threads at once
          // shows as foreign bytes.
          std::memset(q, static_cast<int>(n + 1), size);
          mine.emplace_back(q, size);
        } else {
          size_t i = rng() % mine.size();
          // The pair is copied, so q and size survive the overwriting of its slot below.
          auto [q, size] = mine[i];
          // The contents are checked before the free, since afterwards another thread may be given
          // the memory.
          if (!std::all_of(q, q + size, [n](uint8_t b) { return b == n + 1; })) ++damaged;
          komempartFree(p, q);
          // The last entry fills the gap, which keeps removal cheap; order does not matter here.
          mine[i] = mine.back();
          mine.pop_back();
        }
      }
      for (auto [q, size] : mine) komempartFree(p, q);
    });
  }
  // The joins must come before the checks below, which read the fast partition without the lock.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(damaged.load(), 0);
  komempartfastInfoRecord r;
  // komempartfastInfo answers null for a damaged tree, so this tests the structure as well as the
  // figures that follow.
  EXPECT_EQ(komempartfastInfo(f, &r), &r);
  EXPECT_EQ(komempartDestroy(p), 0);
  EXPECT_EQ(komempartfastSizeFree(f), initial);
  EXPECT_EQ(komempartfastMaxBlockSizeFree(f), initial);
}

}  // namespace
