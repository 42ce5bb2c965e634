/*
 * Runs a task per logbook that saves written records and announces them. A write marks the state
 * pending and releases the wake semaphore; the task decides under the logbook's lock whether to
 * flush, then flushes and notifies after leaving it. Stopping sets a flag under the same lock,
 * wakes the task and waits on the done semaphore.
 */
#include "eventlog/evlog_flush_task.h"

#include <atomic>
#include <cstdio>

#include "kernel/base/kostr.h"
#include "kernel/konot.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_status.h"
#include "kernel/rtk_task.h"
#include "kernel/rtk_time.h"

namespace {

constexpr uint32_t kNotifyLogWritten = 20;
constexpr uint32_t kDefaultInterval = 60;
constexpr uint32_t kMaxIntervalSec = 3600;
constexpr uint32_t kStackBytes = 8192;

std::atomic<uint32_t> g_taskCounter{0};

uint32_t nowSeconds() {
  uint32_t seconds = 0;
  RtkGetTimeOfDay(nullptr, &seconds, nullptr);
  return seconds;
}

uint32_t timeoutOf(uint32_t interval) {
  if (interval == 0) return RTK_WAIT_FOREVER;
  // The cap keeps the product within 32 bits: 3600 s gives 3,600,000,000, below 4,294,967,295.
  return (interval <= kMaxIntervalSec ? interval : kMaxIntervalSec) * 1000000u;
}

// Due, or the clock went back past the last flush.
bool due(const EventLogState* s, uint32_t now) {
  // flushDue minus the interval is the time of the last flush, and signed 64-bit arithmetic keeps
  // it from wrapping. After a flush at 1000 with interval 60, 1030 is too early, while 1060 and
  // 990 are due.
  return s->flushInterval == 0 || now >= s->flushDue ||
         int64_t{now} < int64_t{s->flushDue} - int64_t{s->flushInterval};
}

void notifyWritten(EventLogState* s) {
  RtkEnterCriticalSection(s->cs);
  const uint32_t lastId = s->ring.control->LastId;
  RtkLeaveCriticalSection(s->cs);
  konotInfo info;
  konotInfoInit(&info, kNotifyLogWritten);
  konotInfoSetLogHandle(&info, s->handle);
  konotInfoSetLogData(&info, lastId);
  konotSend(&info);
}

void flushTask(void* argument) {
  auto* s = static_cast<EventLogState*>(argument);
  for (;;) {
    // A write that comes too early leaves pending set; the timeout brings the task back to flush
    // it even if no other write follows.
    const RtkStatus woken = RtkAcquireSemaphore(s->wake, s->flushTimeoutUs);
    if (woken != 0 && woken != RTK_E_TIMEOUT) break;  // the semaphore is gone
    const bool byWrite = woken == 0;
    RtkEnterCriticalSection(s->cs);
    const bool stop = s->stop;
    const bool flush = !stop && s->pending && due(s, nowSeconds());
    // Cleared before the flush: a write from now on is the next flush's.
    if (flush) s->pending = false;
    RtkLeaveCriticalSection(s->cs);
    if (stop) break;
    if (flush) {
      evlogFlush(s->handle, 0);
      s->flushDue = nowSeconds() + s->flushInterval;
    }
    if (byWrite) notifyWritten(s);
  }
  // `s` may be gone once the stopper has seen this.
  RtkReleaseSemaphore(s->done);
  RtkDeleteTask(0);
}

}  // namespace

uint16_t evlogStartFlushTask(EventLogState* s) {
  s->flushInterval = kostrcasecmp(s->name, "$kologsys") == 0 ? 0 : kDefaultInterval;
  s->flushTimeoutUs = timeoutOf(s->flushInterval);
  s->flushDue = nowSeconds() + s->flushInterval;
  char name[EVLOG_NAME_SIZE + 8];
  // A name of 32 characters, 8 hex digits and the zero exactly fill the 41 bytes.
  std::snprintf(name, sizeof name, "%s%08lx", s->name, static_cast<unsigned long>(++g_taskCounter));
  uint8_t notFound = 0;
  uint16_t priority = GetObjectPriority("NvFlushHandler", &notFound);
  if (priority < 255) ++priority;
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &s->wake) != 0) return 31294;
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &s->done) != 0 ||
      RtkCreateTask(name, priority, kStackBytes, 0, 0, flushTask, s, &s->flushTask) != 0) {
    if (s->done) RtkDeleteSemaphore(s->done);
    RtkDeleteSemaphore(s->wake);
    s->wake = s->done = s->flushTask = 0;
    return 31294;
  }
  return 0;
}

// Call this without holding the logbook's lock, because the task must enter it to see the stop
// flag. The wait for done keeps the state and semaphores in place while the task still uses them.
// Pending records are not flushed here.
void evlogStopFlushTask(EventLogState* s) {
  if (!s->flushTask) return;
  RtkEnterCriticalSection(s->cs);
  s->stop = true;
  RtkLeaveCriticalSection(s->cs);
  RtkReleaseSemaphore(s->wake);
  RtkAcquireSemaphore(s->done, RTK_WAIT_FOREVER);
  RtkDeleteSemaphore(s->wake);
  RtkDeleteSemaphore(s->done);
  s->flushTask = s->wake = s->done = 0;
}

void evlogWakeFlushTask(EventLogState* s) {
  // Pending from the write on, so that a shutdown before the task woke up
  // still flushes it.
  RtkEnterCriticalSection(s->cs);
  s->pending = true;
  RtkLeaveCriticalSection(s->cs);
  if (s->wake) RtkReleaseSemaphore(s->wake);
}
