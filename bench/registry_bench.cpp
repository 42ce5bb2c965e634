// Registry reads against a plain hash map of the same key text: what the
// path walk, the handles and the two locks cost per read.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "configuration/koreg.h"
#include "kernel/rtk_object.h"

namespace {

const char* const kPath = "CYCLICSYSTEM/SystemTick";

KORegHandle prepared() {
  static KORegHandle key = [] {
    RtkKernelInit();
    KORegInit();
    KORegHandle k = 0;
    KORegCreateKey(KOREG_ROOT, "CYCLICSYSTEM", 0, &k, nullptr);
    const int32_t tick = 1000;
    KORegSetValue(k, "SystemTick", 0, KOREG_TYPE_LONG, &tick, sizeof(tick));
    return k;
  }();
  return key;
}

void BM_DirectGetLongByPath(benchmark::State& state) {
  prepared();
  for (auto _ : state) benchmark::DoNotOptimize(KORegDirectGetLong(kPath, -1));
}
BENCHMARK(BM_DirectGetLongByPath);

void BM_QueryValueOnOpenHandle(benchmark::State& state) {
  KORegHandle key = prepared();
  for (auto _ : state) {
    int32_t tick = 0;
    uint32_t size = sizeof(tick);
    benchmark::DoNotOptimize(KORegQueryValue(key, "SystemTick", nullptr, &tick, &size));
    benchmark::DoNotOptimize(tick);
  }
}
BENCHMARK(BM_QueryValueOnOpenHandle);

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int32_t> map{{kPath, 1000}, {"CYCLICSYSTEM/Other", 1}};
  // Built from the C text each time, as a caller holding only the path would.
  for (auto _ : state) {
    auto it = map.find(std::string(kPath));
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace
