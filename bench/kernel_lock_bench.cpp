// Kernel locks and the object pool against the raw host primitives they
// wrap: what an identifier lookup and the kernel's own count cost per call.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/base/doa.h"
#include "kernel/rtk_lock.h"

namespace {

// Runs kernel operations and host primitives in separate loops, then divides their times. The lock
// and semaphore loops pair each acquire with its release, so every iteration starts from the same
// state. RatioReporter collects the times per iteration as results arrive and prints the quotients
// at the end, which is why main passes its own reporter instead of using the library's stock main.
// Its lookups go by benchmark name, so renaming a benchmark function means changing the strings in
// Finalize as well.
bool kernelReady() {
  static bool up = [] {
    RtkKernelInit();
    return true;
  }();
  return up;
}

void BM_RtkSemaphoreGiveTake(benchmark::State& state) {
  kernelReady();
  RtkIdent sem = 0;
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &sem) != RTK_OK) return state.SkipWithError("no semaphore");
  for (auto _ : state) {
    // The release comes first so that the acquire, given a wait of 0, finds a count to take, as
    // sem_trywait does on the raw side.
    RtkReleaseSemaphore(sem);
    RtkAcquireSemaphore(sem, 0);
  }
  RtkDeleteSemaphore(sem);
}
BENCHMARK(BM_RtkSemaphoreGiveTake);

void BM_RawSemPostWait(benchmark::State& state) {
  sem_t sem;
  sem_init(&sem, 0, 0);
  for (auto _ : state) {
    sem_post(&sem);
    sem_trywait(&sem);
  }
  sem_destroy(&sem);
}
BENCHMARK(BM_RawSemPostWait);

void BM_RtkCriticalSectionEnterLeave(benchmark::State& state) {
  kernelReady();
  RtkIdent cs = 0;
  if (RtkCreateCriticalSection(nullptr, &cs) != RTK_OK) return state.SkipWithError("no critical section");
  for (auto _ : state) {
    RtkEnterCriticalSection(cs);
    RtkLeaveCriticalSection(cs);
  }
  RtkDeleteCriticalSection(cs);
}
BENCHMARK(BM_RtkCriticalSectionEnterLeave);

// Recursive, like the host mutex under a critical section.
void BM_RawPthreadMutexLockUnlock(benchmark::State& state) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t m;
  pthread_mutex_init(&m, &attr);
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
  }
  pthread_mutex_destroy(&m);
  pthread_mutexattr_destroy(&attr);
}
BENCHMARK(BM_RawPthreadMutexLockUnlock);

void BM_RtkInterruptLock(benchmark::State& state) {
  for (auto _ : state) {
    RtkDisableInterrupts();
    RtkEnableInterrupts();
  }
}
BENCHMARK(BM_RtkInterruptLock);

// Lookups across a pool grown past its first block, so handles of later
// blocks are part of the mix.
void BM_DoaLookup(benchmark::State& state) {
  doaPool* pool = doaCreate(160, 1536);
  std::vector<doaHandle> handles;
  for (int n = 0; n < 4000; ++n) {
    doaHandle h = doaNewObject(pool);
    doaActivateObject(pool, h);
    handles.push_back(h);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doaGetObjectData(pool, handles[i]));
    // Walks the handles in creation order and wraps from 3999 to 0, so successive lookups go to
    // different objects.
    i = (i + 1) % handles.size();
  }
  doaDestroy(pool);
}
BENCHMARK(BM_DoaLookup);

void BM_RawArrayIndex(benchmark::State& state) {
  // As many records as BM_DoaLookup has handles, walked in the same order, so the two loops differ
  // in how an address is found.
  std::vector<char> records(4000 * 164);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(records.data() + i * 164);
    i = (i + 1) % 4000;
  }
}
BENCHMARK(BM_RawArrayIndex);

void BM_DoaNewFree(benchmark::State& state) {
  doaPool* pool = doaCreate(160, 1536);
  // The object is freed at once, so this pool never holds more than one live object.
  for (auto _ : state) doaFreeObject(pool, doaNewObject(pool));
  doaDestroy(pool);
}
BENCHMARK(BM_DoaNewFree);

// Prints, after the usual table, each kernel operation's time as a multiple
// of the raw primitive it stands on.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates such as means and failed runs are left out; with repetitions the last run of a
    // name replaces the earlier ones.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    ratio("semaphore give+take vs sem_post+sem_trywait", "BM_RtkSemaphoreGiveTake", "BM_RawSemPostWait");
    ratio("critical section enter+leave vs pthread mutex", "BM_RtkCriticalSectionEnterLeave",
          "BM_RawPthreadMutexLockUnlock");
    ratio("interrupt lock vs pthread mutex", "BM_RtkInterruptLock", "BM_RawPthreadMutexLockUnlock");
    ratio("handle-pool lookup vs array index", "BM_DoaLookup", "BM_RawArrayIndex");
  }

 private:
  void ratio(const char* what, const std::string& kernel, const std::string& raw) {
    auto k = ns_.find(kernel), r = ns_.find(raw);
    // A name is absent when a filter left its benchmark out or its run failed, and the line is
    // then dropped; the last test avoids dividing by zero. With 60 ns against 20 ns the line ends
    // in 3.00x.
    if (k == ns_.end() || r == ns_.end() || r->second <= 0) return;
    std::printf("ratio %-48s %6.2fx\n", what, k->second / r->second);
  }
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
