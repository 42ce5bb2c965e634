// Scheduler passes per second at full speed with 0, 1 and 8 notifications,
// beside the cost of a bare two-thread semaphore ping-pong on the same
// machine in the same run: a pass is bounded by the host, not by waits.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "configuration/koreg.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/sios_notify.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_time_shared.h"

namespace {

// Measures the scheduler from outside: it runs on by itself once startOnce has started it, and
// each iteration sleeps and reads how far usecTotal in this shared record has moved. startOnce
// must come first, since it hands the record over and sets the speed before siosInit and
// siosStart. The ping-pong needs only the kernel and bounces a token between two threads.
alignas(8) unsigned char g_record[RTK_TIME_SHARED_MIN_SIZE];

RtkTimeShared* record() { return reinterpret_cast<RtkTimeShared*>(g_record); }

int32_t imageInit(uint32_t, uint32_t) { return 0; }
int32_t imageExit() { return 0; }
void imageNotify(void (*)(void)) {}

void startOnce() {
  static bool started = [] {
    RtkKernelInit();
    KORegInit();
    RtkSetTimeShared(g_record);
    std::atomic_ref<float>(record()->speedFactor).store(0.0f);
    // Static, so the table stays valid after this lambda returns, since only its address is passed
    // on.
    static const SiosImageTableOps ops = {imageInit, imageExit, imageNotify};
    siosSetImageTableOps(&ops);
    siosInit();
    return siosStart("SWIOTIMER") == 0;
  }();
  if (!started) std::abort();
}

uint8_t done(void*) { return 1; }

void BM_SchedulerPasses(benchmark::State& state) {
  startOnce();
  std::vector<SiosNotification*> subs;
  for (int64_t i = 0; i < state.range(0); ++i) {
    SiosNotification* n = nullptr;
    siosSubscribeNotification("bench", 0, nullptr, nullptr, done, nullptr, nullptr, nullptr, 1, 0, 0, 0, &n);
    siosActivateNotification(n);
    subs.push_back(n);
  }
  uint32_t tick = siosGetTickUsec();
  int64_t passes = 0;
  for (auto _ : state) {
    uint32_t from = std::atomic_ref<uint32_t>(record()->usecTotal).load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFF00 to 0x100 is 0x200.
    // With a tick of 1000, an advance of 50500 counts as 50 passes.
    passes += (std::atomic_ref<uint32_t>(record()->usecTotal).load() - from) / tick;
  }
  state.SetItemsProcessed(passes);
  for (SiosNotification* n : subs) siosUnsubscribeNotification(n);
}
BENCHMARK(BM_SchedulerPasses)->Arg(0)->Arg(1)->Arg(8)->UseRealTime();

void BM_SemaphorePingPong(benchmark::State& state) {
  RtkKernelInit();
  RtkIdent ping = 0, pong = 0;
  RtkCreateSemaphoreEx(nullptr, 0, 1, &ping);
  RtkCreateSemaphoreEx(nullptr, 0, 1, &pong);
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    while (RtkAcquireSemaphore(ping, RTK_WAIT_FOREVER) == RTK_OK && !stop.load()) RtkReleaseSemaphore(pong);
  });
  for (auto _ : state) {
    RtkReleaseSemaphore(ping);
    RtkAcquireSemaphore(pong, RTK_WAIT_FOREVER);
  }
  // The flag is set before the last release: the other order could let the peer wake, read false
  // and wait on ping again, and join would never return.
  stop.store(true);
  RtkReleaseSemaphore(ping);
  peer.join();
  state.SetItemsProcessed(state.iterations());
  RtkDeleteSemaphore(ping);
  RtkDeleteSemaphore(pong);
}
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();

}  // namespace
