// The KoLog family's management: create, clear, delete, resize, look-ups.
#include "eventlog/eventlog.h"
#include "eventlog/kolog.h"
#include "eventlog/kolog_int.h"
#include "kernel/rtk_lock.h"

namespace {

// Checks the protection attributes and translates arguments, then leaves the real work to the
// event logger's create, clear, destroy and resize calls. Calls that change an existing logbook go
// through kologCheck first, which reports a missing logbook or a refusal before anything is
// touched. The look-ups accept either a name or a handle or index, and share info() for reading
// the control block.
constexpr uint32_t kPersistenceDram = 3;

// Memory type code to persistence option; unknown codes keep no NV copy.
uint32_t persistenceOfCode(uint32_t memType) {
  switch (memType) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return kPersistenceDram;
  }
}

// `bit` picks the attribute that refuses the call. With Attributes 1, KoLogClear passes (1 & 2 is
// 0) while KoLogClearExtContext gets 31265.
uint16_t clearIfAllowed(EventLogHandle handleOrIndex, uint16_t bit) {
  if (uint16_t status = kologCheck(handleOrIndex, bit)) return status;
  return eventLogClear(kologHandle(handleOrIndex), 0);
}

uint16_t deleteIfAllowed(EventLogHandle handleOrIndex, uint16_t bit) {
  if (uint16_t status = kologCheck(handleOrIndex, bit)) return status;
  return evlogDestroy(kologHandle(handleOrIndex));
}

void info(EventLogState* s, uint32_t* dataSize, uint32_t* memType, uint32_t* newestId, uint32_t* version) {
  // One lock spans all the reads, so size, newest id and version belong to the same moment.
  RtkEnterCriticalSection(s->cs);
  if (dataSize) *dataSize = s->ring.control->DataSize;
  if (memType) *memType = s->memType;
  if (newestId) *newestId = s->ring.control->LastId;
  if (version) *version = s->ring.control->Version;
  RtkLeaveCriticalSection(s->cs);
}

}  // namespace

extern "C" {

uint16_t KoLogCreate(const char* name, uint32_t ringSize, uint32_t memType, EventLogHandle* handle) {
  return eventLogCreate(name, ringSize, persistenceOfCode(memType), handle);
}

uint16_t KoLogClear(EventLogHandle handleOrIndex) { return clearIfAllowed(handleOrIndex, KOLOG_ATTR_PROTECT); }

uint16_t KoLogClearExtContext(EventLogHandle handleOrIndex) {
  return clearIfAllowed(handleOrIndex, KOLOG_ATTR_EXT_PROTECT);
}

uint16_t KoLogDelete(EventLogHandle handleOrIndex) { return deleteIfAllowed(handleOrIndex, KOLOG_ATTR_PROTECT); }

uint16_t KoLogDeleteExtContext(EventLogHandle handleOrIndex) {
  return deleteIfAllowed(handleOrIndex, KOLOG_ATTR_EXT_PROTECT);
}

uint16_t KoLogResize(EventLogHandle handleOrIndex, uint32_t newSize, EventLogHandle* newHandle) {
  // Cleared first, so that a refused resize leaves 0 and not a stale value.
  if (newHandle) *newHandle = 0;
  if (uint16_t status = kologCheck(handleOrIndex, KOLOG_ATTR_PROTECT)) return status;
  EventLogHandle fresh = 0;
  uint16_t status = evlogResize(kologHandle(handleOrIndex), newSize, 0, &fresh);
  // Stored whatever the status is: 31262 and 31263 also leave the caller with a new handle, and
  // the old one is no longer valid.
  if (newHandle) *newHandle = fresh;
  return status;
}

uint16_t KoLogHandleGet(const char* name, EventLogHandle* handle) {
  EventLogHandle h = eventLogHandleGet(name);
  if (handle) *handle = h;
  return h ? 0 : 31245;
}

uint16_t KoLogGetInfo(const char* name, uint32_t* dataSize, uint32_t* memType, uint32_t* newestId,
                      uint32_t* version, EventLogHandle* handle) {
  EventLogHandle h = eventLogHandleGet(name);
  // Set before the state is checked, so it is written on failure too; the other outputs are then
  // left untouched.
  if (handle) *handle = h;
  EventLogState* s = evlogStateOf(h);
  if (!s) return 31245;
  info(s, dataSize, memType, newestId, version);
  return 0;
}

uint16_t KoLogInfoGet(EventLogHandle handleOrIndex, uint32_t* dataSize, uint32_t* memType, uint32_t* newestId,
                      uint32_t* version) {
  EventLogState* s = evlogStateOf(kologHandle(handleOrIndex));
  if (!s) return 31244;
  info(s, dataSize, memType, newestId, version);
  return 0;
}

}  // extern "C"
