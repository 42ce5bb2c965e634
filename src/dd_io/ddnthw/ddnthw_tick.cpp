#include <atomic>

#include "dd_io/ddnthw/ddnthw_int.h"
#include "host/host_clock.h"
#include "kernel/rtk_time_shared.h"

namespace {
std::atomic<uint32_t> g_tickActive{0};
}  // namespace

extern "C" {

// The host's monotonic counter already counts nanoseconds, so its
// frequency is fixed and needs no reading.
uint64_t DdNtHwUsecGet(void) { return hostMonotonicNs() / 1000; }

void DdNtHwTickActiveSet(uint32_t flag) { g_tickActive.store(flag); }

void DdNtHwTickUpdate(void) {
  RtkTimeShared* shared = RtkGetTimeShared();
  if (!shared) return;
  std::atomic_ref<uint32_t> counter(shared->passCounter);
  if (g_tickActive.load() == 1) counter.fetch_add(1);
  else counter.store(0);
}

}  // extern "C"
