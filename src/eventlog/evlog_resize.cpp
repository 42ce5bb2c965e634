// Moving a logbook into a ring of another size: the old logbook goes and a
// new one of the same name takes its records. When the new size cannot be
// had the logbook comes back at its old size, else at the minimum size, so
// that the records and the logbook's name survive a failed resize.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "eventlog/evlog_check.h"
#include "eventlog/evlog_state.h"
#include "kernel/rtk_lock.h"

uint16_t evlogResize(EventLogHandle handle, uint32_t newSize, uint32_t createFlags, EventLogHandle* out) {
  *out = 0;
  EventLogState* s = evlogStateOf(handle);
  if (!s) return 31244;
  RtkEnterCriticalSection(s->cs);
  const EventLogControl oldControl = *s->ring.control;
  std::unique_ptr<uint8_t[]> oldRing(new (std::nothrow) uint8_t[oldControl.DataSize]);
  if (oldRing) std::memcpy(oldRing.get(), s->ring.data, oldControl.DataSize);
  RtkLeaveCriticalSection(s->cs);
  if (!oldRing) return 31249;
  char name[EVLOG_NAME_SIZE];
  std::memcpy(name, s->name, sizeof name);
  const uint32_t memType = s->memType;
  const int32_t index = s->index;
  const bool profiler = s->profiler;
  if (uint16_t status = evlogDestroy(handle)) return status;

  EventLogHandle fresh = 0;
  const uint16_t failed = evlogCreateWithFlags(name, newSize, createFlags, memType, &fresh);
  uint16_t result = 0;
  if (failed != 0) {
    if (evlogCreateWithFlags(name, oldControl.DataSize, createFlags, memType, &fresh) == 0)
      result = 31262;
    else if (evlogCreateWithFlags(name, EVLOG_MIN_RING_SIZE, createFlags, memType, &fresh) == 0)
      result = 31263;
    else
      return 31261;
  }
  EventLogState* n = evlogStateOf(fresh);
  RtkEnterCriticalSection(n->cs);
  if (result == 31262) {
    *n->ring.control = oldControl;
    std::memcpy(n->ring.data, oldRing.get(), oldControl.DataSize);
  } else {
    evlogRebuildRing(n->ring.control, n->ring.data, n->ring.control->DataSize, &oldControl, oldRing.get());
    n->ring.control->Attributes = oldControl.Attributes;
  }
  n->ring.cached = EVLOG_NO_RECORD;
  n->index = index;
  n->profiler = profiler;
  RtkLeaveCriticalSection(n->cs);
  if (index >= 0) evlogSetPredefined(static_cast<uint32_t>(index), fresh);
  evlogFlush(fresh, 2);
  char text[64];
  const auto oldSize = static_cast<unsigned long>(oldControl.DataSize);
  if (result == 0) {
    std::snprintf(text, sizeof text, "resize of log module (%lu byte)", static_cast<unsigned long>(newSize));
    evlogWriteOwn(fresh, 1, 31280, nullptr, 0, text);
  } else {
    evlogWriteOwn(fresh, 2, failed, nullptr, 0, "resize of log module failed");
    if (result == 31262)
      std::snprintf(text, sizeof text, "created log module with old size (%lu byte)", oldSize);
    else
      std::snprintf(text, sizeof text, "created log module with minimum size (%lu byte)", oldSize);
    evlogWriteOwn(fresh, 2, 31280, nullptr, 0, text);
  }
  *out = fresh;
  return result;
}
