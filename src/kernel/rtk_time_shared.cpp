#include "kernel/rtk_time_shared.h"

#include <atomic>

namespace {
// Atomic although it is set only once: tasks on other threads read it, and
// tests map a fresh record per case.
std::atomic<RtkTimeShared*> g_timeShared{nullptr};
}  // namespace

void RtkSetTimeShared(void* view) {
  g_timeShared.store(static_cast<RtkTimeShared*>(view), std::memory_order_release);
}

RtkTimeShared* RtkGetTimeShared(void) { return g_timeShared.load(std::memory_order_acquire); }
