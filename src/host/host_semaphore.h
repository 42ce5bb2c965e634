#pragma once
// Host counting semaphore (process-local). Waits are measured on the
// monotonic clock, so setting the wall clock never shortens or stretches a
// timeout. Counting limits (a maximum) are kept by the caller.
#include <cstdint>

struct HostSemaphore;

inline constexpr uint64_t kHostWaitForever = ~0ull;

// A new semaphore with `initial` units, or null when the host refuses.
HostSemaphore* hostSemCreate(uint32_t initial);
void hostSemDestroy(HostSemaphore* s);
// Takes one unit, waiting at most `timeoutUs` microseconds (0: no wait,
// kHostWaitForever: no limit). True when a unit was taken.
bool hostSemWait(HostSemaphore* s, uint64_t timeoutUs);
// Adds one unit. False when the host's own counter would overflow.
bool hostSemPost(HostSemaphore* s);
