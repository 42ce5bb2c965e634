/*
 * Reads the monotonic clock as one nanosecond count, and sleeps on after signals with the time
 * nanosleep reports as left.
 */
#include "host/host_clock.h"

#include <cerrno>
#include <ctime>

uint64_t hostMonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void hostSleepUs(uint64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
