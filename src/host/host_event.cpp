/*
 * Maps each named event to a POSIX semaphore: a count above 0 means set, and a successful wait
 * takes one off. HostEvent is only declared, as its pointer is the sem_t pointer under another
 * type.
 */
#include "host/host_event.h"

#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <string>

#include "host/host_deadline.h"
#include "host/host_objname.h"

struct HostEvent;

namespace {

sem_t* asSem(HostEvent* e) { return reinterpret_cast<sem_t*>(e); }

HostEvent* openSem(std::string_view name, int flags) {
  // The initial count of 0 applies only when the semaphore is created; an existing one keeps its
  // count.
  sem_t* s = sem_open(hostObjectName(name).c_str(), flags, 0600, 0u);
  return s == SEM_FAILED ? nullptr : reinterpret_cast<HostEvent*>(s);
}

}  // namespace

HostEvent* hostEventCreate(std::string_view name) { return openSem(name, O_CREAT); }

HostEvent* hostEventOpen(std::string_view name) { return openSem(name, 0); }

void hostEventClose(HostEvent* event) {
  if (event) sem_close(asSem(event));
}

bool hostEventUnlink(std::string_view name) { return sem_unlink(hostObjectName(name).c_str()) == 0; }

bool hostEventSet(HostEvent* event) {
  int value = 0;
  if (sem_getvalue(asSem(event), &value) != 0) return false;
  // Posting only at count 0 keeps repeated sets from piling up signals.
  return value > 0 || sem_post(asSem(event)) == 0;
}

void hostEventReset(HostEvent* event) {
  // Loops because racing sets can leave a count above 1.
  while (sem_trywait(asSem(event)) == 0) {
  }
}

bool hostEventWait(HostEvent* event, uint64_t timeoutUs) {
  sem_t* s = asSem(event);
  // Beyond this the deadline could overflow a 32-bit time_t; nobody waits
  // that long on purpose, so it counts as no limit.
  constexpr uint64_t kLongestTimedWaitUs = 1000000ull * 3600 * 24 * 365;
  if (timeoutUs == kHostEventForever || timeoutUs > kLongestTimedWaitUs) {
    while (sem_wait(s) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  // The deadline is absolute, so retries after a signal do not lengthen the wait.
  timespec deadline = hostDeadlineAfterUs(timeoutUs);
  while (sem_clockwait(s, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
