// Our table CRC-32 against zlib's, over buffers of module and frame sizes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "kernel/base/crc32.h"

namespace {

// Times both CRC routines on the same pseudo-random bytes: the fixed seed gives each benchmark
// equal input for a given length, built before its timing loop.
std::vector<uint8_t> randomBytes(size_t n) {
  std::mt19937 rng(42);
  std::vector<uint8_t> data(n);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

void BM_Crc32Ours(benchmark::State& state) {
  const auto data = randomBytes(static_cast<size_t>(state.range(0)));
  const uint32_t* table = crc32GetTable();
  // The register starts at all ones and is inverted at the end; zlib's crc32 does both steps
  // inside, which is why its call starts from 0.
  for (auto _ : state) benchmark::DoNotOptimize(~crc32Update(table, 0xFFFFFFFFu, data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32Zlib(benchmark::State& state) {
  const auto data = randomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Crc32Ours)->Arg(64)->Arg(508)->Arg(64 * 1024);
BENCHMARK(BM_Crc32Zlib)->Arg(64)->Arg(508)->Arg(64 * 1024);
