/*
 * Keeps a list of timers and one detached thread that sleeps until the earliest deadline, then
 * runs that timer's callback. One mutex guards all the state in service; it is released only while
 * waiting and around the callback, so callbacks may start and stop timers. Starting or stopping
 * signals changed so the thread picks its deadline again, and the end of a callback broadcasts
 * idle to stoppers waiting for it.
 */
#include "host/host_timer.h"

#include <pthread.h>
#include <time.h>

#include <vector>

#include "host/host_clock.h"

namespace {

struct Timer {
  HostTimerId id;
  uint64_t deadlineNs;
  uint64_t periodNs;
  bool periodic;
  HostTimerCallback callback;
  void* argument;
};

// A schedule further behind than this skips the missed expiries (keeping
// its phase) instead of firing them in a burst, e.g. after a debugger stop.
constexpr uint64_t kMaxCatchUpPeriods = 16;

// Timers are few (tens), so a linear scan for the earliest deadline beats
// keeping a heap consistent with arbitrary stops.
struct Service {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed;  // timers added or removed (monotonic clock)
  pthread_cond_t idle;     // a callback has returned
  pthread_t thread;
  bool started = false;
  HostTimerId nextId = 1;
  // Id of the timer whose callback is executing, 0 between callbacks; hostTimerStop waits on it.
  HostTimerId running = 0;
  std::vector<Timer> timers;
};

Service service;

timespec toTimespec(uint64_t ns) {
  return timespec{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
}

// The caller must hold the mutex, and the pointer is valid only until timers is next changed.
Timer* earliest() {
  Timer* first = nullptr;
  for (Timer& t : service.timers)
    if (!first || t.deadlineNs < first->deadlineNs) first = &t;
  return first;
}

void* timerThread(void*) {
  pthread_setname_np(pthread_self(), "HostTimer");
  pthread_mutex_lock(&service.mutex);
  for (;;) {
    Timer* next = earliest();
    if (!next) {
      pthread_cond_wait(&service.changed, &service.mutex);
      continue;
    }
    uint64_t now = hostMonotonicNs();
    if (next->deadlineNs > now) {
      timespec deadline = toTimespec(next->deadlineNs);
      pthread_cond_timedwait(&service.changed, &service.mutex, &deadline);
      continue;
    }
    // Copied because the erase below, or a start or stop during the unlocked callback, can
    // invalidate next.
    Timer fired = *next;
    if (fired.periodic) {
      // Counts from the old deadline, not from now, so late wakeups do not add up. With a 10 ms
      // period, deadline 100 and now 305, this gives 110; 195 behind exceeds 160, so 19 whole
      // periods are added and the next expiry is 300, still in phase.
      next->deadlineNs += fired.periodNs;
      if (now > next->deadlineNs && now - next->deadlineNs > kMaxCatchUpPeriods * fired.periodNs)
        next->deadlineNs += (now - next->deadlineNs) / fired.periodNs * fired.periodNs;
    } else {
      service.timers.erase(service.timers.begin() + (next - service.timers.data()));
    }
    service.running = fired.id;
    pthread_mutex_unlock(&service.mutex);
    fired.callback(fired.argument);
    pthread_mutex_lock(&service.mutex);
    service.running = 0;
    pthread_cond_broadcast(&service.idle);
  }
  return nullptr;
}

// Runs under the mutex. A failed thread creation leaves started false, so a later hostTimerStart
// tries again.
bool startService() {
  if (service.started) return true;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // The timed wait measures its absolute deadline on this clock, so setting the wall clock does
  // not shift expiries.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&service.changed, &attr);
  pthread_condattr_destroy(&attr);
  pthread_cond_init(&service.idle, nullptr);
  pthread_attr_t threadAttr;
  pthread_attr_init(&threadAttr);
  pthread_attr_setdetachstate(&threadAttr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&service.thread, &threadAttr, timerThread, nullptr);
  pthread_attr_destroy(&threadAttr);
  if (rc != 0) {
    pthread_cond_destroy(&service.changed);
    pthread_cond_destroy(&service.idle);
    return false;
  }
  service.started = true;
  return true;
}

}  // namespace

HostTimerId hostTimerStart(uint32_t periodMs, HostTimerKind kind, HostTimerCallback callback, void* argument) {
  if (periodMs < kHostTimerMinPeriodMs || !callback) return 0;
  pthread_mutex_lock(&service.mutex);
  if (!startService()) {
    pthread_mutex_unlock(&service.mutex);
    return 0;
  }
  HostTimerId id = service.nextId++;
  // Skips 0 on wraparound, as 0 means failure.
  if (service.nextId == 0) service.nextId = 1;
  uint64_t periodNs = static_cast<uint64_t>(periodMs) * 1000000ull;
  service.timers.push_back(
      Timer{id, hostMonotonicNs() + periodNs, periodNs, kind == HostTimerKind::Periodic, callback, argument});
  pthread_cond_signal(&service.changed);
  pthread_mutex_unlock(&service.mutex);
  return id;
}

bool hostTimerStop(HostTimerId id) {
  if (id == 0) return false;
  pthread_mutex_lock(&service.mutex);
  bool found = false;
  for (auto it = service.timers.begin(); it != service.timers.end(); ++it) {
    if (it->id == id) {
      service.timers.erase(it);
      found = true;
      break;
    }
  }
  if (found) pthread_cond_signal(&service.changed);
  bool onTimerThread = service.started && pthread_equal(pthread_self(), service.thread);
  bool wasRunning = service.running == id;
  // On the timer thread this wait would never end, since running is cleared only after the
  // callback returns.
  if (!onTimerThread)
    while (service.running == id) pthread_cond_wait(&service.idle, &service.mutex);
  pthread_mutex_unlock(&service.mutex);
  // A one-shot leaves the list before its callback runs, so only wasRunning reports it as stopped
  // then.
  return found || wasRunning;
}
