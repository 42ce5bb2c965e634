// Task-class release: the scheduler's side of one cycle (flag the class in
// its start callback, release it, wait for the end of its cycle) against a
// bare ping-pong of two host threads, and the cost the programs add.
#include <benchmark/benchmark.h>

#include <cstring>
#include <semaphore>
#include <thread>

#include "configuration/koreg.h"
#include "cyclicsystem/cyp.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/tc_state.h"
#include "kernel/konot.h"
#include "kernel/rtk_time_shared.h"

namespace {

int32_t imageInit(uint32_t, uint32_t) { return 0; }
int32_t imageExit() { return 0; }
void imageNotify(void (*)(void)) {}

alignas(8) unsigned char g_timeRecord[RTK_TIME_SHARED_MIN_SIZE];

// One task class "TC#1" on a halted scheduler: the benchmark thread plays
// the scheduler's part itself.
TcRecord* taskClass() {
  static TcRecord* tc = [] {
    RtkSetTimeShared(g_timeRecord);
    reinterpret_cast<RtkTimeShared*>(g_timeRecord)->stepCounter = -1;
    RtkKernelInit();
    KORegInit();
    KORegPathHandle path = nullptr;
    KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM/TASKCLASSES/TC#1", '/', 0, nullptr, &path);
    KORegClosePath(path);
    KORegDirectSetLong("CYCLICSYSTEM/TASKCLASSES/TC#1/Priority", 200);
    static const SiosImageTableOps ops = {imageInit, imageExit, imageNotify};
    siosSetImageTableOps(&ops);
    konotInit();
    TcRecord* r = nullptr;
    if (siosInit() != 0 || siosStart("SWIOTIMER") != 0 || !cypInit() || TcInit() != 0 ||
        tcCreateCyclic("TC#1", &r) != 0)
      return static_cast<TcRecord*>(nullptr);
    return r;
  }();
  return tc;
}

void oneCycle(TcRecord* tc) {
  tcNotifyStart(tc);
  tcSyncRelease();
}

void BM_TaskClassRelease(benchmark::State& state) {
  TcRecord* tc = taskClass();
  if (!tc) {
    state.SkipWithError("no task class");
    return;
  }
  for (auto _ : state) oneCycle(tc);
}
BENCHMARK(BM_TaskClassRelease);

void BM_ThreadPingPong(benchmark::State& state) {
  std::binary_semaphore go(0), done(0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      go.acquire();
      if (stop) return;
      done.release();
    }
  });
  for (auto _ : state) {
    go.release();
    done.acquire();
  }
  stop = true;
  go.release();
  partner.join();
}
BENCHMARK(BM_ThreadPingPong);

void emptyProgram(void*) { benchmark::ClobberMemory(); }

void BM_CycleWithPrograms(benchmark::State& state) {
  TcRecord* tc = taskClass();
  if (!tc) {
    state.SkipWithError("no task class");
    return;
  }
  std::vector<cypRecord*> programs;
  for (int64_t i = 0; i < state.range(0); ++i)
    programs.push_back(cypCreateDynamicProgEx(emptyProgram, nullptr, 1, 0, nullptr));
  for (auto _ : state) oneCycle(tc);
  state.counters["programs"] = static_cast<double>(tcGetProgramCount(tc));
  for (cypRecord* p : programs) cypDeleteDynamicProg(p);
}
BENCHMARK(BM_CycleWithPrograms)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
