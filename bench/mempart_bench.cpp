// Fast partition against the C library's malloc/free, for a fixed small
// size, a fixed medium size and a mix of sizes with a working set of live
// blocks (the pattern of the shared string partition).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "kernel/base/komempartfast.h"

namespace {

constexpr uint32_t kArenaBytes = 16u << 20;
constexpr size_t kLive = 1024;

struct FastAllocator {
  std::unique_ptr<uint64_t[]> arena{new uint64_t[kArenaBytes / 8]};
  komempartfast* fast = komempartfastInit(arena.get(), kArenaBytes);
  void* alloc(uint32_t size) { return komempartfastAlloc(fast, size, 0); }
  void release(void* p) { komempartfastFree(fast, p); }
};

struct MallocAllocator {
  void* alloc(uint32_t size) { return std::malloc(size); }
  void release(void* p) { std::free(p); }
};

template <typename Allocator>
void allocFree(benchmark::State& state) {
  Allocator a;
  const auto size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* p = a.alloc(size);
    benchmark::DoNotOptimize(p);
    a.release(p);
  }
}

// Replaces one random block of a live set per iteration, so that the
// allocator works on a fragmented heap rather than one hot block.
template <typename Allocator>
void mixedWorkingSet(benchmark::State& state) {
  Allocator a;
  const auto maxSize = static_cast<uint32_t>(state.range(0));
  std::mt19937 rng(1);
  std::vector<uint32_t> sizes(4096), slots(4096);
  for (uint32_t& s : sizes) s = 1 + rng() % maxSize;
  for (uint32_t& s : slots) s = rng() % kLive;
  std::vector<void*> live(kLive);
  for (size_t i = 0; i < kLive; ++i) live[i] = a.alloc(sizes[i % sizes.size()]);
  size_t k = 0;
  for (auto _ : state) {
    void*& slot = live[slots[k % slots.size()]];
    a.release(slot);
    slot = a.alloc(sizes[k % sizes.size()]);
    benchmark::DoNotOptimize(slot);
    ++k;
  }
  for (void* p : live) a.release(p);
}

BENCHMARK(allocFree<FastAllocator>)->Name("fast/alloc_free")->Arg(16)->Arg(256);
BENCHMARK(allocFree<MallocAllocator>)->Name("malloc/alloc_free")->Arg(16)->Arg(256);
BENCHMARK(mixedWorkingSet<FastAllocator>)->Name("fast/mixed_live1024")->Arg(64)->Arg(1024)->Arg(8192);
BENCHMARK(mixedWorkingSet<MallocAllocator>)->Name("malloc/mixed_live1024")->Arg(64)->Arg(1024)->Arg(8192);

}  // namespace
