#pragma once
// Absolute CLOCK_MONOTONIC deadlines for the host's timed waits. Host-layer
// internal: it names a POSIX type, so only src/host includes it.
#include <cstdint>
#include <ctime>

// The monotonic time `timeoutUs` microseconds from now.
inline timespec hostDeadlineAfterUs(uint64_t timeoutUs) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  uint64_t ns = static_cast<uint64_t>(deadline.tv_nsec) + (timeoutUs % 1000000) * 1000;
  deadline.tv_sec += static_cast<time_t>(timeoutUs / 1000000 + ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000);
  return deadline;
}
