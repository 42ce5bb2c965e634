// Task event round trip between two kernel tasks, against the floor it is
// built on: a bare semaphore ping-pong between two threads. Argument 0 pins
// both sides to one core, 1 to two cores.
//
// The benchmarks run on a kernel task, since only a task may receive its
// own events: main starts one and waits for it.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>

#include "host/host_semaphore.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint16_t kPing = 0x1;
constexpr uint16_t kStop = 0x2;

// The affinity set here is that of the calling thread, so each side has to call this itself;
// nobody can pin the partner from outside.
void pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The affinity outlives the benchmark function and the same task runs the next one, so it is
// widened again to every CPU number the set can hold.
void unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Argument 1 falls back to CPU 0 when the machine reports one core, or 0 for unknown; both
// arguments then measure the same thing.
int partnerCpu(const benchmark::State& state) {
  return state.range(0) != 0 && std::thread::hardware_concurrency() > 1 ? 1 : 0;
}

struct Echo {
  RtkIdent caller;
  int cpu;
  HostSemaphore* ended;
};

void echoTask(void* p) {
  auto* echo = static_cast<Echo*>(p);
  pinTo(echo->cpu);
  for (;;) {
    uint16_t bits = 0;
    RtkReceiveTaskEvent(0, kPing | kStop, 0, RTK_WAIT_FOREVER, &bits);
    // Stop is tested first, so a ping that arrives together with it gets no answer.
    if (bits & kStop) break;
    RtkSendTaskEvent(echo->caller, kPing);
  }
  hostSemPost(echo->ended);
}

void BM_TaskEventRoundTrip(benchmark::State& state) {
  pinTo(0);
  Echo echo{RtkGetCurrentTaskIdent(), partnerCpu(state), hostSemCreate(0)};
  RtkIdent partner = 0;
  if (RtkCreateTask("echo", 125, 65536, 0, 0, echoTask, &echo, &partner) != RTK_OK) {
    state.SkipWithError("task creation failed");
    return;
  }
  for (auto _ : state) {
    RtkSendTaskEvent(partner, kPing);
    uint16_t bits = 0;
    RtkReceiveTaskEvent(0, kPing, 0, RTK_WAIT_FOREVER, &bits);
  }
  // The partner reads `echo` from this stack frame until its final post, so the frame and the
  // semaphore must stay until the wait returns.
  RtkSendTaskEvent(partner, kStop);
  hostSemWait(echo.ended, kHostWaitForever);
  RtkDeleteTask(partner);
  hostSemDestroy(echo.ended);
  unpin();
}
BENCHMARK(BM_TaskEventRoundTrip)->Arg(0)->Arg(1);

void BM_SemaphorePingPong(benchmark::State& state) {
  pinTo(0);
  HostSemaphore* ping = hostSemCreate(0);
  HostSemaphore* pong = hostSemCreate(0);
  std::atomic<bool> stop{false};
  // The partner's CPU is worked out on the creating thread and copied in; all else is captured by
  // reference, so the join must come before these locals go.
  std::thread partner([&, cpu = partnerCpu(state)] {
    pinTo(cpu);
    for (;;) {
      hostSemWait(ping, kHostWaitForever);
      if (stop) break;
      hostSemPost(pong);
    }
  });
  for (auto _ : state) {
    hostSemPost(ping);
    hostSemWait(pong, kHostWaitForever);
  }
  // The flag goes up before the last post. In the reverse order the partner could take that post
  // for a ping, answer it and wait again, and the join would hang.
  stop = true;
  hostSemPost(ping);
  partner.join();
  hostSemDestroy(ping);
  hostSemDestroy(pong);
  unpin();
}
BENCHMARK(BM_SemaphorePingPong)->Arg(0)->Arg(1);

struct Run {
  int argc;
  char** argv;
  HostSemaphore* ended;
};

void runBenchmarks(void* p) {
  auto* run = static_cast<Run*>(p);
  benchmark::Initialize(&run->argc, run->argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  hostSemPost(run->ended);
}

}  // namespace

int main(int argc, char** argv) {
  RtkKernelInit();
  Run run{argc, argv, hostSemCreate(0)};
  RtkIdent task = 0;
  if (RtkCreateTask("BenchMain", 125, 1048576, 0, 0, runBenchmarks, &run, &task) != RTK_OK) return 1;
  hostSemWait(run.ended, kHostWaitForever);
  return 0;
}
