#include "kernel/rtk_timer.h"

#include <atomic>

#include "kernel/rtk_task.h"
#include "kernel/rtk_timer_host.h"

namespace {

constexpr RtkTimerHostOps kHostOps = {hostTimerStart, hostTimerStop};
std::atomic<const RtkTimerHostOps*> g_hostOps{&kHostOps};

RtkTimerRecord* lookupTimer(RtkIdent ident, RtkStatus* status) {
  return static_cast<RtkTimerRecord*>(RtkLookupObject(ident, RTK_OBJ_TIMER, status));
}

// Takes the host timer out of the record before stopping it, so that two
// tasks stopping at once stop it once, and no lock is held while the stop
// waits for a running callback (which may itself use kernel timers).
void stopHostTimer(RtkTimerRecord* timer) {
  HostTimerId id = std::atomic_ref<uint32_t>(timer->hostTimerId).exchange(0, std::memory_order_acq_rel);
  if (id != 0) g_hostOps.load(std::memory_order_acquire)->stop(id);
}

}  // namespace

const RtkTimerHostOps* rtkTimerSetHostOps(const RtkTimerHostOps* ops) {
  return g_hostOps.exchange(ops ? ops : &kHostOps, std::memory_order_acq_rel);
}

RtkStatus RtkCreateTimer(const char* name, uint16_t priority, uint32_t, RtkTimerCallback callback, void* argument,
                         RtkIdent* ident) {
  if (!callback || !ident) return RTK_E_TIMER_ARGUMENT;
  if (priority < 1 || priority > 255) return RTK_E_PRIORITY_RANGE;
  void* record;
  RtkStatus status = RtkBeginCreate(RTK_OBJ_TIMER, name, ident, &record);
  if (status != RTK_OK) return status;
  auto* timer = static_cast<RtkTimerRecord*>(record);
  timer->callback = callback;
  timer->argument = argument;
  RtkPublishObject(*ident);
  return RTK_OK;
}

RtkStatus RtkStartTimer(RtkIdent ident, uint32_t periodUs, uint32_t) {
  RtkStatus status;
  RtkTimerRecord* timer = lookupTimer(ident, &status);
  if (!timer) return status;
  if (periodUs == 0 || periodUs == 0xFFFFFFFFu) return RTK_E_TIMER_PERIOD;
  // A second host timer over the first would leave the first running with
  // nothing left to stop it.
  stopHostTimer(timer);
  const RtkTimerHostOps* ops = g_hostOps.load(std::memory_order_acquire);
  HostTimerId id = ops->start(periodUs / 1000, HostTimerKind::Periodic, timer->callback, timer->argument);
  if (id == 0) return RTK_E_NO_RESOURCE;
  // A start on another task may have raced this one: keep one timer only.
  HostTimerId raced = std::atomic_ref<uint32_t>(timer->hostTimerId).exchange(id, std::memory_order_acq_rel);
  if (raced != 0) ops->stop(raced);
  return RTK_OK;
}

RtkStatus RtkStopTimer(RtkIdent ident) {
  RtkStatus status;
  RtkTimerRecord* timer = lookupTimer(ident, &status);
  if (!timer) return status;
  stopHostTimer(timer);
  return RTK_OK;
}

RtkStatus RtkDeleteTimer(RtkIdent ident) {
  RtkStatus status;
  RtkTimerRecord* timer = lookupTimer(ident, &status);
  if (!timer) return status;
  RtkUnpublishObject(ident);
  stopHostTimer(timer);
  RtkFreeObject(ident);
  return RTK_OK;
}
