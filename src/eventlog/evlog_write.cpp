// The common writer and the queue of writes made before their logbook
// existed.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "cyclicsystem/tc.h"
#include "diagnostics/profiler/profiler.h"
#include "eventlog/evlog_echo.h"
#include "eventlog/evlog_nv.h"
#include "eventlog/evlog_state.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_task.h"
#include "kernel/rtk_time.h"

namespace {

// Builds a record header from a caller's arguments and either appends the record to an open
// logbook or parks it until that logbook exists. evlogWrite resolves the target first, since that
// decides between the two paths; a parked entry waits in g_queue with its own copies of text and
// binary data. Once a logbook is up, evlogDrainQueue moves the entries parked under its index into
// it. Both paths append through writeTo under the logbook's critical section, while g_queueLock
// guards only the queue.
struct Queued {
  EventLogRecord header;
  uint32_t index;
  std::vector<uint8_t> binary;
  std::vector<char> text;  // with its NUL, empty for none
};

std::mutex g_queueLock;  // "CS_evlogQueue"
std::vector<Queued> g_queue;
// A runtime whose logbooks never come up must not grow without end: the
// earliest entries (the start-up's) are the ones worth keeping.
constexpr size_t kQueueMax = 1024;

// Tries the name from tcGetTaskName, then the kernel object's name, then a fixed text. No NUL is
// copied, so `out` must be zeroed beforehand, as the h{} in evlogWrite is.
void taskNameOf(char* out, bool queued) {
  RtkIdent task = RtkGetCurrentTaskIdent();
  const char* name = task ? tcGetTaskName(task) : nullptr;
  char kernelName[EVLOG_TASK_NAME_SIZE] = {};
  if ((!name || !*name) && task && RtkGetObjectInfo(task, sizeof kernelName, nullptr, kernelName) == 0 && kernelName[0])
    name = kernelName;
  if (!name || !*name) name = queued ? "Boot" : "Unknown task context";
  std::memcpy(out, name, strnlen(name, EVLOG_TASK_NAME_SIZE - 1));
}

uint16_t writeTo(EventLogState* s, const EventLogRecord& header, const void* binary, uint32_t binaryLength,
                 const char* text, uint32_t textLength, uint32_t* id) {
  uint32_t written = 0;
  RtkEnterCriticalSection(s->cs);
  // Tested under the same lock as the append, because the caller looked the state up before the
  // lock was taken.
  uint16_t status = s->closed ? 31244
                              : evlogWriteRecord(&s->ring, &header, binary, binaryLength, text, textLength, &written,
                                                 &s->saveOffset);
  RtkLeaveCriticalSection(s->cs);
  if (id) *id = written;
  // Index and severity share one event number: index 2 with severity 1 gives the base plus 513.
  if (status == 0 && s->profiler)
    KoProfilerLogbookEvent(KOPROFILER_EVENT_LOGBOOK + static_cast<uint32_t>(s->index) * 256u + header.Severity, written);
  return status;
}

}  // namespace

uint16_t evlogWrite(EventLogHandle target, uint32_t severity, uint32_t code, uint32_t options,
                    const char* taskName, const uint32_t* seconds, const uint32_t* nanoseconds,
                    const void* binary, uint32_t binaryLength, const char* text, uint32_t eventId,
                    uint32_t originId, uint32_t kind, uint32_t* recordId) {
  uint32_t textLength = (text && *text) ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;
  if (!binary) binaryLength = 0;
  if (recordId) *recordId = 0;
  EventLogHandle handle = target;
  int32_t queueIndex = -1;
  // An index above 1 whose logbook is not open falls back to index 0 for good: target 4 is written
  // to logbook 0, or parked under 0 if that is not open either. Index 1 has no fallback and is
  // parked under 1. A real handle is never parked; it fails with 31244 below.
  if (target < EVLOG_PREDEFINED_COUNT) {
    handle = evlogPredefined(target);
    uint32_t index = target;
    if (!evlogStateOf(handle) && index > 1) {
      index = 0;
      handle = evlogPredefined(0);
    }
    if (!evlogStateOf(handle)) queueIndex = static_cast<int32_t>(index);
  }
  if (textLength > 0xFFFFFFA3u || binaryLength > 0xFFFFFFA3u) return 31251;
  EventLogRecord h{};
  // With 0x100, severity and code are taken as given and a missing kind is derived when there is
  // text, which kologTextLength later needs to find it. Otherwise the top two bits of eventId are
  // the severity: 0xC0000005 gives 3.
  if (options & 0x100) {
    h.Severity = severity;
    h.Code = code;
    if (options & 0x80000000u) h.Flags |= options & EVLOG_FLAG_LEGACY_MARKS;
    if (kind == EVLOG_KIND_NONE && textLength) kind = binaryLength ? EVLOG_KIND_TEXT_BINARY : EVLOG_KIND_TEXT;
  } else {
    h.Flags |= EVLOG_FLAG_EVENT_ID;
    h.Severity = eventId >> 30;
    h.Code = code;
    h.EventId = eventId;
  }
  h.Flags |= (options >> 1) & EVLOG_FLAG_OPTIONS_MASK;
  h.Flags |= (kind & 0xFF) << EVLOG_FLAG_KIND_SHIFT;
  h.OriginRecordId = originId;
  // The clock is read first and then overridden: seconds without nanoseconds keep the present
  // fraction, and nanoseconds without seconds are ignored.
  RtkGetTimeOfDay(nullptr, &h.Seconds, &h.Nanoseconds);
  if (seconds) h.Seconds = *seconds;
  if (seconds && nanoseconds) h.Nanoseconds = *nanoseconds;
  if (taskName && *taskName)
    std::strncpy(h.TaskName, taskName, EVLOG_TASK_NAME_SIZE - 1);
  else
    taskNameOf(h.TaskName, queueIndex >= 0);
  if (queueIndex >= 0) {
    Queued q{h, static_cast<uint32_t>(queueIndex), {}, {}};
    const auto* b = static_cast<const uint8_t*>(binary);
    q.binary.assign(b, b + binaryLength);
    if (textLength) q.text.assign(text, text + textLength);
    // Echoed now, because evlogDrainQueue does not echo. *recordId stays 0, as no id exists before
    // the append.
    evlogEcho(evlogEchoQueuedName(q.index), h, binary, binaryLength, text);
    std::lock_guard g(g_queueLock);
    if (g_queue.size() < kQueueMax) g_queue.push_back(std::move(q));
    return 0;
  }
  EventLogState* s = evlogStateOf(handle);
  if (!s) return 31244;
  uint16_t status = writeTo(s, h, binary, binaryLength, text, textLength, recordId);
  if (status == 0) {
    evlogWakeFlushTask(s);
    evlogEcho(s->name, h, binary, binaryLength, text);
  }
  return status;
}

void evlogWriteOwn(EventLogHandle handle, uint32_t legacyType, uint32_t code, const void* binary,
                   uint32_t binaryLength, const char* text) {
  evlogWrite(handle, legacyType, code, 0x100, nullptr, nullptr, nullptr, binary, binaryLength, text, 0, 0, 0,
             nullptr);
}

void evlogDrainQueue(EventLogHandle handle, uint32_t index) {
  EventLogState* s = evlogStateOf(handle);
  if (!s) return;
  // Entries are moved out first and written after g_queueLock is released, so the queue lock is
  // not held while writeTo takes the logbook's lock. Arrival order is kept.
  std::vector<Queued> mine;
  {
    std::lock_guard g(g_queueLock);
    for (auto it = g_queue.begin(); it != g_queue.end();) {
      if (it->index == index) {
        mine.push_back(std::move(*it));
        it = g_queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Queued& q : mine) {
    uint32_t textLength = static_cast<uint32_t>(q.text.size());
    uint16_t status = writeTo(s, q.header, q.binary.data(), static_cast<uint32_t>(q.binary.size()),
                              textLength ? q.text.data() : nullptr, textLength, nullptr);
    // Too large for this ring: the header alone still tells that it happened.
    if (status == EVLOG_ERR_TOO_LARGE) writeTo(s, q.header, nullptr, 0, nullptr, 0, nullptr);
  }
  evlogFlush(handle, 0);
}
