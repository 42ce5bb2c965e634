/*
 * Wraps an unnamed POSIX semaphore and turns one timeout value into a try, an unlimited wait or a
 * wait with a deadline; a signal that interrupts any of them leads to a retry.
 */
#include "host/host_semaphore.h"

#include <semaphore.h>

#include <cerrno>
#include <new>

#include "host/host_deadline.h"

struct HostSemaphore {
  sem_t sem;
};

HostSemaphore* hostSemCreate(uint32_t initial) {
  auto* s = new (std::nothrow) HostSemaphore;
  if (!s) return nullptr;
  if (sem_init(&s->sem, 0, initial) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

void hostSemDestroy(HostSemaphore* s) {
  if (!s) return;
  sem_destroy(&s->sem);
  delete s;
}

bool hostSemWait(HostSemaphore* s, uint64_t timeoutUs) {
  if (timeoutUs == 0) {
    while (sem_trywait(&s->sem) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  if (timeoutUs == kHostWaitForever) {
    while (sem_wait(&s->sem) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  // Computed once and absolute, so retries after a signal do not lengthen the wait.
  timespec deadline = hostDeadlineAfterUs(timeoutUs);
  while (sem_clockwait(&s->sem, CLOCK_MONOTONIC, &deadline) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool hostSemPost(HostSemaphore* s) { return sem_post(&s->sem) == 0; }
