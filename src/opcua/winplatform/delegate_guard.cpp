/*
 * Counts the calls inside a function table and lets a replacement wait until they have left. Enter
 * and leave change the count under the lock, and disable stops new entries before it waits for
 * zero.
 */
#include "opcua/winplatform/delegate_guard.h"

#include "kernel/base/kmalloc.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kDisableWaitUs = 500;

bool lock(DelegateGuard* guard) { return guard && RtkEnterCriticalSection(guard->lock) == 0; }
void unlock(DelegateGuard* guard) { RtkLeaveCriticalSection(guard->lock); }

}  // namespace

DelegateGuard* delegateGuardCreate() {
  auto* guard = static_cast<DelegateGuard*>(kmalloc(sizeof(DelegateGuard)));
  if (!guard) return nullptr;
  *guard = DelegateGuard{};
  if (RtkCreateCriticalSection(nullptr, &guard->lock) != 0) {
    kofree(guard);
    return nullptr;
  }
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &guard->wake) != 0) {
    RtkDeleteCriticalSection(guard->lock);
    kofree(guard);
    return nullptr;
  }
  guard->active = 1;
  return guard;
}

bool delegateGuardEnter(DelegateGuard* guard) {
  if (!lock(guard)) return false;
  // Test and count share one lock hold; otherwise a disable could see zero calls just before this
  // one is counted.
  bool admitted = guard->active != 0;
  if (admitted) ++guard->calls;
  unlock(guard);
  return admitted;
}

bool delegateGuardLeave(DelegateGuard* guard) {
  if (!lock(guard)) return false;
  // The count is unsigned, so an unmatched leave must not take it below zero.
  if (guard->calls > 0) --guard->calls;
  if (guard->calls == 0 && !guard->active) RtkReleaseSemaphore(guard->wake);
  unlock(guard);
  return true;
}

bool delegateGuardDisable(DelegateGuard* guard) {
  if (!lock(guard)) return false;
  guard->active = 0;
  while (guard->calls > 0) {
    // The lock is released for the wait because a leaving call needs it to lower the count. The
    // count decides, not the semaphore: a timeout or a left-over wake-up only causes another look.
    unlock(guard);
    RtkAcquireSemaphore(guard->wake, kDisableWaitUs);
    if (!lock(guard)) return false;
  }
  unlock(guard);
  return true;
}

bool delegateGuardEnable(DelegateGuard* guard) {
  if (!lock(guard)) return false;
  guard->active = 1;
  unlock(guard);
  return true;
}

void delegateGuardDestroy(DelegateGuard* guard) {
  if (!guard) return;
  delegateGuardDisable(guard);
  RtkDeleteSemaphore(guard->wake);
  RtkDeleteCriticalSection(guard->lock);
  kofree(guard);
}
