#pragma once
// Named events between processes: the stand-in for auto-reset Win32 events,
// built on POSIX named semaphores (mode 0600, named through
// hostObjectName).
//
// Semantics:
// - Auto-reset: a successful wait consumes the signal; one set releases one
//   waiter. Set on an event that is already set changes nothing, except
//   that two sets racing each other may leave two signals pending.
// - An event lives until hostEventUnlink (also when no process holds it),
//   so a stale one may keep a signal from a previous run: reset it or
//   unlink it before use.
// - Waits loop over signal interruptions and measure their timeout on the
//   monotonic clock.
#include <cstdint>
#include <string_view>

struct HostEvent;

// Opens the event, creating it unset when missing; null when the host refuses.
HostEvent* hostEventCreate(std::string_view name);
// Opens an existing event; null when it is missing.
HostEvent* hostEventOpen(std::string_view name);
void hostEventClose(HostEvent* event);
bool hostEventUnlink(std::string_view name);

bool hostEventSet(HostEvent* event);
void hostEventReset(HostEvent* event);
// Waits at most `timeoutUs` (0: poll; kHostEventForever: no limit). True
// when the signal was taken.
inline constexpr uint64_t kHostEventForever = ~0ull;
bool hostEventWait(HostEvent* event, uint64_t timeoutUs);
