/*
 * Wraps a pthread mutex behind an opaque type, so users of the header need no pthread
 * declarations. Creation reports failure as null, while a failing lock or unlock ends the process.
 */
#include "host/host_mutex.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

struct HostMutex {
  pthread_mutex_t m;
};

HostMutex* hostMutexCreate() {
  auto* hm = new (std::nothrow) HostMutex;
  if (!hm) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&hm->m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    delete hm;
    return nullptr;
  }
  return hm;
}

void hostMutexDestroy(HostMutex* m) {
  if (!m) return;
  pthread_mutex_destroy(&m->m);
  delete m;
}

void hostMutexLock(HostMutex* m) {
  if (pthread_mutex_lock(&m->m) != 0) std::abort();
}

// Any failure reads as false, not only a mutex held elsewhere.
bool hostMutexTryLock(HostMutex* m) { return pthread_mutex_trylock(&m->m) == 0; }

void hostMutexUnlock(HostMutex* m) {
  // A recursive mutex refuses an unlock by a thread that does not own it, which aborts here.
  if (pthread_mutex_unlock(&m->m) != 0) std::abort();
}
