// The eventLog family over the open logbooks.
#include <cstdio>
#include <cstring>
#include <vector>

#include "eventlog/eventlog.h"
#include "eventlog/evlog_check.h"
#include "eventlog/evlog_nv.h"
#include "eventlog/evlog_state.h"
#include "kernel/rtk_lock.h"

namespace {

// Indexed by the public persistence value, so 1 (user flash) gives memory type 2. The index must
// be checked against 3 first.
const uint32_t kMemTypeOfPersistence[4] = {0, 2, 3, EVLOG_MEM_DRAM};

// Handle 0 selects predefined logbook 0. The result can be null, so callers test it and answer
// 31244.
EventLogState* stateOrSystem(EventLogHandle handle) {
  return evlogStateOf(handle ? handle : evlogPredefined(0));
}

// Runs `f` on the record `id` under the logbook's lock. A damaged ring has
// been cleared by the search (with its error record); it is flushed whole.
template <typename F>
uint16_t withRecord(EventLogHandle handle, uint32_t id, F f) {
  EventLogState* s = stateOrSystem(handle);
  if (!s) return 31244;
  RtkEnterCriticalSection(s->cs);
  uint32_t offset = EVLOG_NO_RECORD;
  // An id outside the stored range skips the search. Status stays EVLOG_OK and offset stays
  // EVLOG_NO_RECORD, which the next line turns into 31256.
  uint16_t status = evlogIdInRange(s->ring.control, id) ? evlogFindRecord(&s->ring, id, &offset) : EVLOG_OK;
  // After damage the ring has been cleared, so f must not run and the damage status is kept for
  // the caller.
  if (status != EVLOG_ERR_DAMAGED) status = offset == EVLOG_NO_RECORD ? 31256 : f(*s, offset);
  RtkLeaveCriticalSection(s->cs);
  // The flush waits until the lock has been released.
  if (status == EVLOG_ERR_DAMAGED) evlogFlush(handle ? handle : evlogPredefined(0), 2);
  return status;
}

}  // namespace

extern "C" {

uint16_t eventLogCreate(const char* name, uint32_t ringSize, uint32_t persistence, EventLogHandle* handle) {
  if (persistence > 3) return 31248;
  uint16_t status = evlogCreate(name, ringSize, kMemTypeOfPersistence[persistence], handle);
  if (status) return status;
  char text[80];
  // The message shows the name without its prefix: "::motor" is reported as "motor".
  const char* bare = std::strncmp(name, "::", 2) == 0 ? name + 2 : name;
  std::snprintf(text, sizeof text, "log module <%s> created", bare);
  // The new logbook's own creation record carries the ring size as four payload bytes. The handle
  // is read back here, so the caller must pass a non-null pointer.
  evlogWriteOwn(*handle, 1, 31280, &ringSize, 4, text);
  return 0;
}

uint16_t eventLogDestroy(EventLogHandle handle) { return evlogDestroy(handle); }

EventLogHandle eventLogHandleGet(const char* name) {
  if (!name) return 0;
  if (std::strncmp(name, "::", 2) == 0) name += 2;
  // Predefined logbooks are compared by name before the general search, so they win over another
  // logbook of the same name. An index that has no open logbook is skipped.
  for (uint32_t i = 0; i < EVLOG_PREDEFINED_COUNT; ++i) {
    EventLogState* s = evlogStateOf(evlogPredefined(i));
    if (s && std::strcmp(s->name, name) == 0) return evlogPredefined(i);
  }
  return evlogFindByName(name);
}

uint16_t eventLogWrite(EventLogHandle handle, uint32_t eventId, uint32_t originId, const uint32_t* time,
                       uint32_t kind, uint32_t binaryLength, const void* binary, const char* taskName,
                       uint32_t* recordId) {
  // A non-null time must point to two words, because the address of the second is passed on as
  // well.
  return evlogWrite(handle ? handle : evlogPredefined(0) ? evlogPredefined(0) : 0, 0, 0, 0, taskName,
                    time, time ? time + 1 : nullptr, binary, binaryLength, nullptr, eventId, originId, kind,
                    recordId);
}

uint16_t eventLogRead(EventLogHandle handle, uint32_t recordId, uint32_t* eventId, uint32_t* originId,
                      uint32_t* seconds, uint32_t* nanoseconds, uint32_t* kind, uint32_t* payloadLength,
                      uint32_t* taskNameLength, uint32_t* code, uint32_t* severity, uint32_t* flags) {
  return withRecord(handle, recordId, [&](EventLogState& s, uint32_t offset) -> uint16_t {
    EventLogRecord r;
    evlogReadRecord(&s.ring, offset, &r);
    if (eventId) *eventId = r.EventId;
    if (originId) *originId = r.OriginRecordId;
    if (seconds) *seconds = r.Seconds;
    if (nanoseconds) *nanoseconds = r.Nanoseconds;
    // The payload kind is an eight-bit field inside the flags word.
    if (kind) *kind = (r.Flags >> EVLOG_FLAG_KIND_SHIFT) & 0xFF;
    if (payloadLength) *payloadLength = r.PayloadLength;
    // The stored name may fill its field without a terminator, hence the bounded length. The count
    // includes the terminator: "task1" gives 6.
    if (taskNameLength) *taskNameLength = static_cast<uint32_t>(strnlen(r.TaskName, EVLOG_TASK_NAME_SIZE)) + 1;
    if (code) *code = r.Code;
    if (severity) *severity = r.Severity;
    if (flags) *flags = r.Flags;
    // 31258 marks the oldest record and is no failure: the requested values have already been
    // filled in. A reader walking backwards can stop here.
    return r.RecordId == s.ring.control->FirstId ? 31258 : 0;
  });
}

uint16_t eventLogBinaryDataRead(EventLogHandle handle, uint32_t recordId, uint32_t size, void* buffer,
                                uint32_t* length) {
  if (!buffer) return 31255;
  return withRecord(handle, recordId, [&](EventLogState& s, uint32_t offset) -> uint16_t {
    EventLogRecord r;
    evlogReadRecord(&s.ring, offset, &r);
    // Asks for no more than the buffer holds. With a payload of 100 bytes and a size of 64, at
    // most 64 are read and the answer is 31254; the length reports the bytes read, not the full
    // payload.
    uint32_t n = evlogReadPayload(&s.ring, offset, 0, buffer, size < r.PayloadLength ? size : r.PayloadLength);
    if (length) *length = n;
    return r.PayloadLength > size ? 31254 : 0;
  });
}

uint16_t eventLogObjectIdRead(EventLogHandle handle, uint32_t recordId, uint32_t size, char* buffer,
                              uint32_t* length) {
  if (!buffer) return 31255;
  return withRecord(handle, recordId, [&](EventLogState& s, uint32_t offset) -> uint16_t {
    EventLogRecord r;
    evlogReadRecord(&s.ring, offset, &r);
    const uint32_t name = static_cast<uint32_t>(strnlen(r.TaskName, EVLOG_TASK_NAME_SIZE));
    // Set before the size test, so a call with size 0 still learns how much room the name needs.
    if (length) *length = name + 1;
    if (size == 0) return 31254;
    // Keeps one byte for the terminator. A five-character name with size 4 is cut to three
    // characters, answers 31254 and reports length 6.
    const uint32_t cut = name < size ? name : size - 1;
    std::memcpy(buffer, r.TaskName, cut);
    buffer[cut] = '\0';
    return name < size ? 0 : 31254;
  });
}

uint16_t eventLogCurrentRecordIdGet(EventLogHandle handle, uint32_t* id) {
  EventLogState* s = stateOrSystem(handle);
  if (!s) return 31244;
  if (id) *id = s->ring.control->LastId;
  return 0;
}

uint16_t eventLogNextRecordIdGet(EventLogHandle handle, uint32_t id, uint32_t* next) {
  // With nowhere to store the result the answer is 0, even for a handle that names no logbook.
  if (!next) return 0;
  EventLogState* s = stateOrSystem(handle);
  if (!s) return 31244;
  const EventLogControl* c = s->ring.control;
  // The newest record has no successor, so it answers 31256 just like an id that is not in the
  // ring.
  if (id == c->LastId || !evlogIdInRange(c, id)) return 31256;
  *next = evlogNextId(id);
  return 0;
}

uint16_t eventLogPreviousRecordIdGet(EventLogHandle handle, uint32_t id, uint32_t* previous) {
  if (!previous) return 0;
  EventLogState* s = stateOrSystem(handle);
  if (!s) return 31244;
  const EventLogControl* c = s->ring.control;
  // Mirrors the forward step: the oldest record has no predecessor.
  if (id == c->FirstId || !evlogIdInRange(c, id)) return 31256;
  *previous = evlogPrevId(id);
  return 0;
}

uint16_t eventLogSizeGet(EventLogHandle handle, uint32_t* size) {
  EventLogState* s = stateOrSystem(handle);
  if (!s) return 31244;
  if (size) *size = s->ring.control->DataSize;
  return 0;
}

uint16_t eventLogClear(EventLogHandle handle, uint32_t options) {
  EventLogHandle h = handle ? handle : evlogPredefined(0);
  EventLogState* s = evlogStateOf(h);
  if (!s) return 31244;
  RtkEnterCriticalSection(s->cs);
  evlogClearData(&s->ring);
  RtkLeaveCriticalSection(s->cs);
  // Written after the clearing, otherwise the record would be wiped with the rest. Bit 0 of the
  // options suppresses it.
  if (!(options & 1)) evlogWriteOwn(h, 1, 31295, nullptr, 0, "cleared log data");
  // Comes last so that the flush covers both the emptied ring and the new record.
  evlogFlush(h, 2);
  return 0;
}

EventLogHandle eventLogResize(EventLogHandle handle, uint32_t newSize) {
  EventLogHandle resized = 0;
  // The status is dropped; the caller learns the outcome from the handle alone, which starts as 0.
  evlogResize(handle, newSize, evlogDefaultCreateFlags(), &resized);
  return resized;
}

}  // extern "C"
