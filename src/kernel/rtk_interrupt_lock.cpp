#include <cstdlib>

#include "host/host_mutex.h"
#include "kernel/rtk_lock.h"

namespace {

// Made on first use; the function-local static keeps that safe even when
// the first use is not, as expected, during single-threaded start-up.
HostMutex* interruptLock() {
  static HostMutex* lock = [] {
    HostMutex* m = hostMutexCreate();
    if (!m) std::abort();  // nothing in the runtime can run without it
    return m;
  }();
  return lock;
}

}  // namespace

extern "C" {

void RtkDisableInterrupts(void) { hostMutexLock(interruptLock()); }

int RtkEnableInterrupts(void) {
  hostMutexUnlock(interruptLock());
  return 0;
}

int sysLock(void) {
  RtkDisableInterrupts();
  return 0;
}

void sysUnlock(void) { RtkEnableInterrupts(); }

// Code written for a target connects interrupt handlers; this host has no
// interrupts, so every connection reports "not supported".
int RtkConnectInterrupt(uint32_t, void (*)(void*), void*) { return 1; }

int RtkConnectInterruptEx(uint32_t, void (*)(void*), void*, uint32_t) { return 1; }

int RtkDisconnectInterrupt(uint32_t) { return 1; }

void RtkBusyWait(uint32_t) {}

uint32_t RtkUsecToMs(uint32_t us) {
  if (us == 0 || us == RTK_WAIT_FOREVER) return us;
  return static_cast<uint32_t>((static_cast<uint64_t>(us) + 999) / 1000);
}

}  // extern "C"
