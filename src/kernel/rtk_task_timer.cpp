// Task event timers (kernel object type 15): send event bits to a task
// once or periodically from the host timer thread.
//
// One lock orders creation, expiry and cancellation, so that an expiry
// never sees a half-made timer and a one-shot timer that deletes itself
// never races a cancel into freeing the record twice. Lock order: timer
// lock, then a task's event lock; the host timer service's own lock is
// taken inside either, and the timer lock is never held while waiting for
// a callback to end.
#include <cstdint>
#include <cstdio>

#include "host/host_mutex.h"
#include "host/host_timer.h"
#include "kernel/rtk_task_record.h"

namespace {

struct RtkTaskTimerRecord {
  RtkObjectHeader header;
  HostTimerId timerId;
  // The task by identifier, looked up at every expiry: a deleted task's
  // record may be reused, a stale pointer would reach freed host objects.
  RtkIdent task;
  uint32_t periodic;
  uint16_t events;
};

static_assert(sizeof(RtkTaskTimerRecord) <= 60, "task timer record must fit its type's record size");

HostMutex* timerLock() {
  static HostMutex* const lock = hostMutexCreate();
  return lock;
}

void onExpiry(void* argument) {
  auto ident = static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(argument));
  HostMutexGuard guard(timerLock());
  RtkStatus status;
  auto* timer = static_cast<RtkTaskTimerRecord*>(RtkLookupObject(ident, RTK_OBJ_TASKTIMER, &status));
  if (!timer) return;
  RtkSendTaskEvent(timer->task, timer->events);
  if (!timer->periodic) {
    RtkUnpublishObject(ident);
    hostTimerStop(timer->timerId);
    RtkFreeObject(ident);
  }
}

RtkStatus startTaskTimer(RtkIdent task, uint16_t bits, uint32_t periodUs, bool periodic, RtkIdent* timer) {
  if (!timer || !timerLock()) return RTK_E_NO_RESOURCE;
  void* record = nullptr;
  RtkStatus status = RtkBeginCreate(RTK_OBJ_TASKTIMER, nullptr, timer, &record);
  if (status != RTK_OK) return status;
  RtkIdent id = *timer;
  RtkTaskRecord* target = rtkTaskLookup(task, &status);
  if (!target) {
    RtkFreeObject(id);
    *timer = 0;
    return status;
  }
  auto* t = static_cast<RtkTaskTimerRecord*>(record);
  t->task = RtkGetIdentOfRecord(target);
  t->events = bits;
  t->periodic = periodic ? 1 : 0;
  char name[RTK_OBJECT_NAME_MAX + 1];
  std::snprintf(name, sizeof name, "_TEVCYCLIC_%08x_%08lx", static_cast<unsigned>(reinterpret_cast<uintptr_t>(target->thread)),
                static_cast<unsigned long>(periodUs));
  RtkSetObjectName(t, name);

  HostMutexGuard guard(timerLock());
  t->timerId = hostTimerStart(periodUs / 1000, periodic ? HostTimerKind::Periodic : HostTimerKind::OneShot, onExpiry,
                              reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  if (t->timerId == 0) {
    RtkFreeObject(id);
    *timer = 0;
    return RTK_E_NO_RESOURCE;
  }
  RtkPublishObject(id);
  return RTK_OK;
}

}  // namespace

extern "C" {

RtkStatus RtkSendTaskEventAfter(RtkIdent ident, uint16_t bits, uint32_t delayUs, RtkIdent* timer) {
  return startTaskTimer(ident, bits, delayUs, false, timer);
}

RtkStatus RtkSendTaskEventCyclic(RtkIdent ident, uint16_t bits, uint32_t periodUs, RtkIdent* timer) {
  return startTaskTimer(ident, bits, periodUs, true, timer);
}

RtkStatus RtkCancelTaskTimer(RtkIdent timer) {
  // Without the lock no timer was ever made.
  if (!timerLock()) return RTK_E_IDENT_UNKNOWN;
  HostTimerId hostId;
  {
    HostMutexGuard guard(timerLock());
    RtkStatus status;
    auto* t = static_cast<RtkTaskTimerRecord*>(RtkLookupObject(timer, RTK_OBJ_TASKTIMER, &status));
    if (!t) return status;
    RtkUnpublishObject(timer);
    hostId = t->timerId;
  }
  // Waits for a running expiry, which then finds the timer gone.
  hostTimerStop(hostId);
  RtkFreeObject(timer);
  return RTK_OK;
}

}  // extern "C"
