/*
 * Runs posted jobs on a worker task fed through a FIFO of fixed-size messages. kojobPost and
 * kojobDelete both write through writeMessage, whose lock and stopping flag let no message in
 * after a stop. The worker handles what lies before the stop message and then releases the end
 * semaphore, for which kojobDelete waits before it takes the kernel objects apart and frees the
 * queue.
 */
#include "kernel/kojob.h"

#include <cstdio>
#include <cstring>

#include "kernel/rtk_fifo.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "kernel/rtk_task.h"

struct kojob {
  RtkIdent fifo;
  bool stopping;
  RtkIdent task;
  RtkIdent endSemaphore;
  RtkIdent lock;
  bool stopSeen;
};

namespace {

struct JobMessage {
  kojobFunction work;
  kojobFunction release;
  void* argument;
  uint8_t stop;
  uint8_t pad[3];
};
static_assert(sizeof(void*) != 4 || sizeof(JobMessage) == 16, "job message layout");

void worker(void* argument) {
  auto* q = static_cast<kojob*>(argument);
  JobMessage m;
  while (!q->stopSeen) {
    if (RtkReadFifo(q->fifo, &m, sizeof m, RTK_WAIT_FOREVER) != 0) continue;
    if (m.work) m.work(m.argument);
    if (m.release) m.release(m.argument);
    q->stopSeen = m.stop != 0;
  }
  // Only jobs written behind the stop message are left: they are not
  // worked, but their arguments still belong to the queue.
  while (RtkReadFifo(q->fifo, &m, sizeof m, 0) == 0)
    if (m.release) m.release(m.argument);
  RtkIdent end = q->endSemaphore;
  q->task = 0;
  // Once this is released, kojobDelete may free q at once, so nothing may touch q afterwards.
  RtkReleaseSemaphore(end);
}

// Under the lock, so that no job slips in behind a stop: 0, or -1 when the
// queue is stopping or its FIFO is full.
int writeMessage(kojob* q, const JobMessage& m) {
  RtkEnterCriticalSection(q->lock);
  int result = -1;
  if (!q->stopping) {
    // The timeout of 0 makes a full FIFO refuse the message instead of holding up the poster
    // inside the lock.
    result = RtkWriteFifo(q->fifo, &m, sizeof m, 0) == 0 ? 0 : -1;
    if (m.stop) q->stopping = true;
  }
  RtkLeaveCriticalSection(q->lock);
  return result;
}

}  // namespace

extern "C" {

kojob* kojobCreate(const char* taskName, uint16_t priority, uint32_t stackSize, uint32_t depth) {
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(kojob), 0x8000, &memory) != 0 || !memory) return nullptr;
  auto* q = static_cast<kojob*>(memory);
  // A zero identifier means not made yet; kojobDelete relies on this to clear up a queue whose
  // creation stopped half way.
  std::memset(q, 0, sizeof *q);
  char name[40];
  std::snprintf(name, sizeof name, "csKoJob.%p", memory);
  bool ok = RtkCreateCriticalSection(name, &q->lock) == 0;
  std::snprintf(name, sizeof name, "qKoJob.%p", memory);
  // The size is in bytes: a depth of 10 with 16-byte messages asks for 160.
  ok = ok && depth > 0 && RtkCreateFifo(name, depth * sizeof(JobMessage), 0, &q->fifo) == 0;
  // The semaphore exists before the worker can end and release it.
  ok = ok && RtkCreateSemaphoreEx(nullptr, 0, 1, &q->endSemaphore) == 0;
  std::snprintf(name, sizeof name, "tKoJob.%p", memory);
  ok = ok && RtkCreateTask(taskName ? taskName : name, priority, stackSize, 0, 0, worker, q, &q->task) == 0;
  if (ok) return q;
  kojobDelete(q);
  return nullptr;
}

int kojobPost(kojob* queue, kojobFunction work, kojobFunction release, void* argument) {
  if (!queue || !queue->fifo) return -1;
  return writeMessage(queue, JobMessage{work, release, argument, 0, {}});
}

int kojobDelete(kojob* queue) {
  if (!queue) return -1;
  bool waited = false;
  // A half-built queue has no task, so it skips the handshake and goes straight to the cleanup.
  if (queue->fifo && queue->task && queue->endSemaphore &&
      writeMessage(queue, JobMessage{nullptr, nullptr, nullptr, 1, {}}) == 0) {
    // Jobs posted earlier are worked first, so this lasts as long as they do. A job that deleted
    // its own queue would wait here for itself.
    RtkAcquireSemaphore(queue->endSemaphore, RTK_WAIT_FOREVER);
    waited = true;
  }
  if (!waited && queue->task) RtkDeleteTask(queue->task);
  if (queue->endSemaphore) RtkDeleteSemaphore(queue->endSemaphore);
  if (queue->fifo) RtkDeleteFifo(queue->fifo);
  if (queue->lock) RtkDeleteCriticalSection(queue->lock);
  RtkFreeMemory(queue);
  return 0;
}

}  // extern "C"
