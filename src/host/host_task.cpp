/*
 * Runs threads that can be suspended and resumed from outside by parking them in a signal handler.
 * A new thread starts parked with a count of one, and the first resume lets it enter its function.
 * Suspending raises the count and, when it leaves zero, signals the thread and waits for its
 * acknowledgement; resuming lowers it and posts a semaphore at zero. The record's mutex orders
 * these calls, and retiring stops a thread for good.
 */
#include "host/host_task.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

struct HostTask {
  pthread_t thread;
  HostThreadId tid;
  pthread_mutex_t mutex;  // serialises suspend, resume, retire and exit
  sem_t resumeSem;        // a parked thread waits here
  sem_t ackSem;           // a thread stopped by the signal reports here
  sem_t readySem;         // the new thread has its id and name
  // Above zero the thread is parked or about to park; only changes between 0 and 1 touch it.
  int suspendCount;
  bool exited;
  bool retired;
  HostTaskEntry entry;
  void* argument;
  char name[16];
};

// Lets the signal handler, which gets no record passed in, find its own; null on threads not
// created here.
static thread_local HostTask* tlsSelf = nullptr;

static void waitUninterrupted(sem_t* s) {
  while (sem_wait(s) != 0) {
  }
}

// Runs on the stopped thread. Only async-signal-safe calls.
static void onParkSignal(int) {
  // sem_post and sem_wait may change errno, which the interrupted code may be about to read.
  int savedErrno = errno;
  HostTask* t = tlsSelf;
  if (t) {
    sem_post(&t->ackSem);
    waitUninterrupted(&t->resumeSem);
  }
  errno = savedErrno;
}

int hostTaskSignal() { return SIGRTMIN + 3; }

static void installParkHandler() {
  static const bool installed = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onParkSignal;
    sigemptyset(&sa.sa_mask);
    // Lets restartable system calls go on after a park instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    return sigaction(hostTaskSignal(), &sa, nullptr) == 0;
  }();
  (void)installed;
}

static void destroyTask(HostTask* t) {
  sem_destroy(&t->readySem);
  sem_destroy(&t->ackSem);
  sem_destroy(&t->resumeSem);
  pthread_mutex_destroy(&t->mutex);
  delete t;
}

static void* trampoline(void* p) {
  auto* t = static_cast<HostTask*>(p);
  // Set before the ready post, so no suspend can signal a new thread whose handler finds no
  // record.
  tlsSelf = t;
  t->tid = hostCurrentThreadId();
  pthread_setname_np(pthread_self(), t->name);
  sem_post(&t->readySem);
  // Created suspended: the first resume releases this wait.
  waitUninterrupted(&t->resumeSem);
  t->entry(t->argument);
  pthread_mutex_lock(&t->mutex);
  // From here suspend and resume answer -1 instead of acting on a thread that is ending.
  t->exited = true;
  pthread_mutex_unlock(&t->mutex);
  return nullptr;
}

HostTask* hostTaskCreate(const char* name, uint32_t stackBytes, HostTaskEntry entry, void* argument) {
  installParkHandler();
  auto* t = new (std::nothrow) HostTask{};
  if (!t) return nullptr;
  pthread_mutex_init(&t->mutex, nullptr);
  sem_init(&t->resumeSem, 0, 0);
  sem_init(&t->ackSem, 0, 0);
  sem_init(&t->readySem, 0, 0);
  t->suspendCount = 1;
  t->entry = entry;
  t->argument = argument;
  // The record starts zeroed, so copying at most 15 characters leaves the name terminated.
  if (name) std::strncpy(t->name, name, sizeof t->name - 1);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, stackBytes < kHostTaskMinStackBytes ? kHostTaskMinStackBytes : stackBytes);
  int rc = pthread_create(&t->thread, &attr, trampoline, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    destroyTask(t);
    return nullptr;
  }
  // The new thread fills in its own id, so returning sooner could hand out a record whose id is
  // still 0.
  waitUninterrupted(&t->readySem);
  return t;
}

HostThreadId hostTaskThreadId(const HostTask* task) { return task->tid; }

HostTask* hostTaskCurrent() { return tlsSelf; }

int hostTaskSuspend(HostTask* t) {
  pthread_mutex_lock(&t->mutex);
  if (t->exited || t->retired) {
    pthread_mutex_unlock(&t->mutex);
    return -1;
  }
  // Two suspends of a running thread answer 0 and 1 and leave a count of 2; only the first one
  // stops it.
  int previous = t->suspendCount++;
  if (previous > 0) {
    pthread_mutex_unlock(&t->mutex);
    return previous;
  }
  if (t == tlsSelf) {
    // Park here directly; the mutex must be free for whoever resumes us.
    pthread_mutex_unlock(&t->mutex);
    waitUninterrupted(&t->resumeSem);
    return previous;
  }
  if (pthread_kill(t->thread, hostTaskSignal()) != 0) {
    t->suspendCount = previous;
    pthread_mutex_unlock(&t->mutex);
    return -1;
  }
  // Holding the mutex until the thread is stopped keeps a resume from
  // overtaking the signal.
  waitUninterrupted(&t->ackSem);
  pthread_mutex_unlock(&t->mutex);
  return previous;
}

int hostTaskResume(HostTask* t) {
  pthread_mutex_lock(&t->mutex);
  if (t->exited || t->retired) {
    pthread_mutex_unlock(&t->mutex);
    return -1;
  }
  int previous = t->suspendCount;
  // With a count of 2 the first resume answers 2, and the second answers 1 and releases the
  // thread.
  if (previous > 0 && --t->suspendCount == 0) sem_post(&t->resumeSem);
  pthread_mutex_unlock(&t->mutex);
  return previous;
}

static int niceOf(HostPriority p) {
  switch (p) {
    case HostPriority::Idle: return 19;
    case HostPriority::Lowest: return 10;
    case HostPriority::BelowNormal: return 5;
    case HostPriority::Normal: return 0;
    case HostPriority::AboveNormal: return -5;
    case HostPriority::Highest: return -10;
    case HostPriority::TimeCritical: return -15;
  }
  return 0;
}

void hostTaskSetPriority(HostTask* t, HostPriority priority) {
  static std::atomic<bool> reported{false};
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(t->tid), niceOf(priority)) == 0) return;
  int err = errno;
  if (!reported.exchange(true))
    std::fprintf(stderr, "ferrant: thread priorities are not fully available (%s); tasks run at the priorities the host allows\n",
                 std::strerror(err));
}

void hostTaskRetire(HostTask* t) {
  pthread_mutex_lock(&t->mutex);
  t->retired = true;
  if (t->exited) {
    pthread_mutex_unlock(&t->mutex);
    destroyTask(t);
    return;
  }
  // A thread already suspended needs no signal, since later resumes answer -1 and never post.
  if (t->suspendCount == 0) {
    t->suspendCount = 1;
    if (pthread_kill(t->thread, hostTaskSignal()) == 0) waitUninterrupted(&t->ackSem);
  }
  // The parked thread still waits on this record: it is kept for good.
  pthread_mutex_unlock(&t->mutex);
}

void hostTaskExitCurrent() {
  HostTask* t = tlsSelf;
  // Cleared first so that a late park signal does not touch the destroyed record.
  tlsSelf = nullptr;
  if (t) destroyTask(t);
  pthread_exit(nullptr);
}

void hostTaskYield() { sched_yield(); }
