// A copy of the system logbook, kept beside it under "::$kologsysA".
#include <cstring>

#include "eventlog/eventlog.h"
#include "eventlog/kolog.h"
#include "eventlog/kolog_int.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr const char* kSnapshotName = "::$kologsysA";

}  // namespace

extern "C" uint16_t evlogSnapshotSystemLog(uint32_t memType) {
  if (EventLogHandle old = eventLogHandleGet(kSnapshotName))
    if (uint16_t status = KoLogDelete(old)) return status;
  EventLogHandle system = evlogPredefined(0);
  EventLogState* s = evlogStateOf(system);
  if (!s) return 31245;
  RtkEnterCriticalSection(s->cs);
  const uint32_t size = s->ring.control->DataSize;
  RtkLeaveCriticalSection(s->cs);
  EventLogHandle copy = 0;
  if (uint16_t status = evlogCreate(kSnapshotName, size, memType, &copy)) return status;
  EventLogState* c = evlogStateOf(copy);
  RtkEnterCriticalSection(c->cs);
  RtkEnterCriticalSection(s->cs);
  // The system logbook may have been resized since its size was read.
  const bool same = s->ring.control->DataSize == c->ring.control->DataSize;
  if (same) {
    // The copy keeps its own protection: with the system logbook's, the
    // next snapshot could not delete it.
    const uint16_t attributes = c->ring.control->Attributes;
    std::memcpy(c->ring.control, s->ring.control, sizeof(EventLogControl));
    c->ring.control->Attributes = attributes;
    std::memcpy(c->ring.data, s->ring.data, size);
    c->ring.cached = EVLOG_NO_RECORD;
  }
  RtkLeaveCriticalSection(s->cs);
  RtkLeaveCriticalSection(c->cs);
  evlogFlush(copy, 2);
  return same ? 0 : 31251;
}
