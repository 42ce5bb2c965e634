// Task events: sixteen bits per task, sent from any thread, received only
// by the task's own thread.
#include "host/host_thread.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task_record.h"

namespace {

bool conditionHolds(uint16_t events, uint16_t mask, bool all) {
  return all ? (events & mask) == mask : (events & mask) != 0;
}

}  // namespace

extern "C" {

RtkStatus RtkSendTaskEvent(RtkIdent ident, uint16_t bits) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  HostMutexGuard guard(t->lock);
  t->events |= bits;
  if ((t->waitMode == kWaitAll || t->waitMode == kWaitAny) &&
      conditionHolds(t->events, t->waitMask, t->waitMode == kWaitAll)) {
    t->waitMode = kWaitSatisfied;
    hostSemPost(t->eventSem);
  }
  return RTK_OK;
}

RtkStatus RtkReceiveTaskEvent(RtkIdent ident, uint16_t mask, uint32_t mode, uint32_t timeoutUs, uint16_t* bits) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  if (t->threadId != hostCurrentThreadId()) return RTK_E_IDENT_UNKNOWN;
  bool all = (mode & RTK_EVENT_WAIT_ALL) != 0;
  uint16_t given = 0;
  HostMutexGuard guard(t->lock);
  if (mask == 0 || conditionHolds(t->events, mask, all)) {
    given = t->events;
    if (mask != 0) t->events &= static_cast<uint16_t>(~mask);
  } else if (timeoutUs == 0) {
    status = RTK_E_TIMEOUT;
  } else {
    t->waitMode = all ? kWaitAll : kWaitAny;
    t->waitMask = mask;
    uint32_t ms = RtkUsecToMs(timeoutUs);
    hostMutexUnlock(t->lock);
    bool woken = hostSemWait(t->eventSem, ms == RTK_WAIT_FOREVER ? kHostWaitForever : uint64_t{ms} * 1000);
    hostMutexLock(t->lock);
    if (t->waitMode == kWaitSatisfied) {
      // A send that raced the timeout posted once; take that unit now, or
      // the next wait would return at once without its events.
      if (!woken) hostSemWait(t->eventSem, 0);
      given = t->events;
      t->events &= static_cast<uint16_t>(~mask);
    } else {
      status = RTK_E_TIMEOUT;
    }
    // No wait is left registered, so a later send cannot post a stale unit.
    t->waitMode = kWaitNone;
    t->waitMask = 0;
  }
  if (bits) *bits = given;
  return status;
}

}  // extern "C"
