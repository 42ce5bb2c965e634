// RtkReadUsecCounter under contention: many tasks read the counter at
// once, within a tick whose budget is still open (every read steps the
// shared word) and after it is used up (every read only looks).
#include <benchmark/benchmark.h>

#include <cstring>

#include "kernel/rtk_time.h"
#include "kernel/rtk_time_shared.h"

namespace {

alignas(8) unsigned char g_record[RTK_TIME_SHARED_MIN_SIZE];

void openTick(uint32_t budgetUsec) {
  std::memset(g_record, 0, sizeof g_record);
  auto* ts = reinterpret_cast<RtkTimeShared*>(g_record);
  ts->tickUsec = budgetUsec;
  RtkSetTimeShared(g_record);
}

void BM_UsecCounterStepping(benchmark::State& state) {
  if (state.thread_index() == 0) openTick(0xFFFFFFF0u);
  for (auto _ : state) benchmark::DoNotOptimize(RtkReadUsecCounter());
}
BENCHMARK(BM_UsecCounterStepping)->Threads(1)->Threads(8)->UseRealTime();

void BM_UsecCounterBudgetUsedUp(benchmark::State& state) {
  if (state.thread_index() == 0) openTick(0);
  for (auto _ : state) benchmark::DoNotOptimize(RtkReadUsecCounter());
}
BENCHMARK(BM_UsecCounterBudgetUsedUp)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
