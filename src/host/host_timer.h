#pragma once
// Host timer service: the stand-in for the host's multimedia timers.
// Expiries call their callback on one shared timer thread (never on a
// kernel task), so a callback must be short and must not wait on kernel
// objects. Resolution is 1 ms; periods are whole milliseconds.
#include <cstdint>

using HostTimerId = uint32_t;  // 0 is never a valid timer
using HostTimerCallback = void (*)(void* argument);

enum class HostTimerKind { OneShot, Periodic };

inline constexpr uint32_t kHostTimerMinPeriodMs = 1;

// Starts a timer that first fires `periodMs` after now, then (periodic)
// every `periodMs` on a fixed schedule that does not drift. Answers 0 when
// the period is below kHostTimerMinPeriodMs or the service cannot start.
HostTimerId hostTimerStart(uint32_t periodMs, HostTimerKind kind, HostTimerCallback callback, void* argument);

// Stops a timer. When it returns, the callback is not running and will not
// run again, unless the caller is that callback itself (then only future
// expiries are cancelled). False for an unknown or already ended timer.
bool hostTimerStop(HostTimerId id);
