/*
 * Counts stop signals in a lock-free atomic that the handler raises and the program reads.
 */
#include "host/host_stop_signal.h"

#include <signal.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> g_count{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "counted from a signal handler");

void onStopSignal(int) { g_count.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

bool hostStopSignalsInstall() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  // With sa_flags left zero, a signal may make blocking calls fail with EINTR.
  return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
}

uint32_t hostStopSignalCount() { return g_count.load(std::memory_order_relaxed); }
