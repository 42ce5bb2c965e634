// The task "SysconfNvHandler": waits for the start-up to finish, then
// saves the NV values a short while after they change.
#include <stddef.h>

#include <atomic>

#include "configuration/sysconf/sysconf_int.h"
#include "configuration/sysconf/sysconf_nv.h"
#include "host/host_clock.h"
#include "kernel/er_write.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_status.h"
#include "kernel/rtk_task.h"
#include "kernel/sysstate.h"

namespace {

constexpr uint16_t kEventFlush = 1;
constexpr uint16_t kEventDelete = 2;
constexpr uint16_t kEventExit = 4;
constexpr uint16_t kEventTrigger = 8;
constexpr uint16_t kEventsAll = kEventFlush | kEventDelete | kEventExit | kEventTrigger;

constexpr uint16_t kStartPriority = 55;
constexpr uint16_t kExitPriority = 75;
constexpr uint32_t kStackBytes = 8192;
constexpr uint32_t kBootPollUsec = 10000;
constexpr uint32_t kQuietUsec = 250000;
// Measured on the host clock, as the quiet time is: the simulated
// microsecond counter stands still while no scheduler runs, and a
// registry that keeps changing would then never be saved.
constexpr uint64_t kMaxDelayNs = 5000000000ull;

std::atomic<RtkIdent> g_task{0};
RtkIdent g_sem = 0;
RtkIdent g_cs = 0;
uint32_t g_pauseCount = 0;

bool startupFinished() {
  void** anchor = GetRpsAnchorAddress(0);
  if (!anchor || !*anchor) return false;
  auto* phase = reinterpret_cast<const volatile uint16_t*>(static_cast<const uint8_t*>(*anchor) +
                                                           offsetof(SysStateBlock, bootPhase));
  return *phase == 0;
}

void releaseBlock(SysconfBlock* block) {
  const KORegNvStore* store = sysconfStore();
  if (store && block->data) store->release(store->context, block->data);
  *block = {};
}

void deleteSaved(SysconfBlock* block) {
  const KORegNvStore* store = sysconfStore();
  if (!store || !block->data) return;
  uint16_t st = sysconfImportRegistryXml(reinterpret_cast<const char*>(block->data), block->size, 1);
  if (st == 0) st = store->remove(store->context, block->data);
  if (st != 0) {
    ER_write_string(KOREG_E_NV_DELETE, st, ER_TYPE_WARNING, 0, nullptr);
    return;
  }
  *block = {};
}

// Waits for the next thing to do: a burst of triggers ends in a flush
// after the quiet time, or at the latest after the maximum delay.
uint16_t nextEvents() {
  bool pending = false;
  uint64_t firstNs = 0;
  uint32_t waitUsec = RTK_WAIT_FOREVER;
  for (;;) {
    uint16_t bits = 0;
    if (RtkReceiveTaskEvent(0, kEventsAll, 0, waitUsec, &bits) == RTK_E_TIMEOUT) bits = kEventFlush;
    bits &= kEventsAll;
    if (!(bits & kEventTrigger)) return bits;
    sysconfTrace("SysconfNVHandlerCyclic - SYSCFG_EVENT_NV_TRIGGER received");
    uint64_t now = hostMonotonicNs();
    if (!pending) {
      pending = true;
      firstNs = now;
    } else if (now - firstNs >= kMaxDelayNs) {
      bits |= kEventFlush;
    }
    waitUsec = kQuietUsec;
    if (bits & (kEventFlush | kEventDelete | kEventExit)) return bits;
  }
}

void cyclic() {
  SysconfBlock block{};
  if (const KORegNvStore* store = sysconfStore()) {
    if (store->find(store->context, &block.data, &block.size) != 0) block = {};
  }
  for (;;) {
    uint16_t bits = nextEvents();
    if (bits & kEventFlush) {
      sysconfTrace("SysconfNVHandlerCyclic - SYSCFG_EVENT_NV_FLUSH received");
      if (!sysconfNvSave(&block)) {
        sysconfTrace("SysconfNVHandlerCyclic - failed");
        KORegSetChangeHook(nullptr, 0);
        releaseBlock(&block);
        return;
      }
      sysconfTrace("SysconfNVHandlerCyclic - done");
    }
    if (bits & kEventDelete) {
      sysconfTrace("SysconfNVHandlerCyclic - EVENT_NV_DELETE received");
      deleteSaved(&block);
    }
    if (bits & kEventExit) {
      sysconfTrace("SysconfNVHandlerCyclic - SYSCFG_EVENT_NV_EXIT received");
      sysconfNvSave(&block);
      KORegSetChangeHook(nullptr, 0);
      releaseBlock(&block);
      return;
    }
  }
}

// False when the task is to end without saving.
bool waitBootDone() {
  for (;;) {
    uint16_t bits = 0;
    if (RtkReceiveTaskEvent(0, kEventsAll, 0, kBootPollUsec, &bits) != 0) {
      if (startupFinished()) return true;
      continue;
    }
    if (bits & kEventExit) {
      sysconfTrace("SysconfNVHandlerDelay - SYSCFG_EVENT_NV_EXIT received");
      return false;
    }
    sysconfTrace("SysconfNVHandlerDelay - skip SYSCFG_EVENT_NV_TRIGGER, SYSCFG_EVENT_NV_FLUSH and SYSCFG_EVENT_NV_DELETE");
  }
}

void SysconfNVHandlerWaitBootDone(void*) {
  if (waitBootDone()) {
    sysconfTrace("SysconfNVHandlerDelay - StartUp finished");
    RtkSetTaskPriority(0, GetObjectPriority("SysconfNvHandler", nullptr));
    cyclic();
  }
  // Cleared before the release, so that no event goes to an ident that
  // the kernel may hand to another task.
  g_task = 0;
  RtkReleaseSemaphore(g_sem);
}

void stopTask(RtkIdent task) {
  RtkSetTaskPriority(task, kExitPriority);
  RtkSendTaskEvent(task, kEventExit);
  RtkAcquireSemaphore(g_sem, RTK_WAIT_FOREVER);
}

}  // namespace

extern "C" {

uint16_t SysconfNvInit(void) {
  if (RtkStatus st = RtkCreateSemaphoreEx("SysconfNVSem", 0, 1, &g_sem)) return st;
  if (RtkCreateCriticalSection("SysconfNVCs", &g_cs) != 0) return 1;
  RtkIdent task = 0;
  // Suspended until its ident is stored: the hook must reach it at once.
  if (RtkCreateTask("SysconfNvHandler", kStartPriority, kStackBytes, 0, RTK_TASK_SUSPENDED,
                    SysconfNVHandlerWaitBootDone, nullptr, &task) != 0) {
    return 1;
  }
  g_task = task;
  RtkResumeTask(task);
  if (KORegStatus st = KORegSetChangeHook(SysconfNvChangeHook, 0)) {
    stopTask(task);
    return st;
  }
  return 0;
}

void SysconfNvExit(void) {
  RtkIdent task = g_task;
  if (task) stopTask(task);
}

void SysconfNvDelete(void) {
  if (RtkIdent task = g_task) RtkSendTaskEvent(task, kEventDelete);
}

void SysconfNvChangeHook(KORegHandle, uint32_t) {
  if (RtkIdent task = g_task) RtkSendTaskEvent(task, kEventTrigger);
}

void SysconfNvSuspend(void) {
  if (!g_cs) return;
  RtkEnterCriticalSection(g_cs);
  if (g_pauseCount++ == 0) KORegSetChangeHook(nullptr, 0);
  RtkLeaveCriticalSection(g_cs);
}

void SysconfNvResume(void) {
  if (!g_cs) return;
  RtkEnterCriticalSection(g_cs);
  if (g_pauseCount < 2) {
    g_pauseCount = 0;
    KORegSetChangeHook(SysconfNvChangeHook, 0);
  } else {
    --g_pauseCount;
  }
  RtkLeaveCriticalSection(g_cs);
}

}  // extern "C"
