#pragma once
// Kernel timers (object type 4): a named periodic callback driven by a
// host multimedia timer. The callback runs on the host's timer thread, not
// on a kernel task: it must be short and must not wait on kernel objects
// (RtkGetCurrentTaskIdent gives 0 there).
//
// Timer record (32-bit host):
//   offset size meaning
//   0      40   RtkObjectHeader
//   40     4    hostTimerId (0 while stopped)
//   44     4    callback
//   48     4    argument
#include <stdint.h>

#include "kernel/rtk_object.h"

enum {
  RTK_E_TIMER_PERIOD = 25090,    // period 0 or 0xFFFFFFFF
  RTK_E_TIMER_ARGUMENT = 25093,  // no callback or no output
};

typedef void (*RtkTimerCallback)(void* argument);

typedef struct RtkTimerRecord {
  RtkObjectHeader header;
  uint32_t hostTimerId;
  RtkTimerCallback callback;
  void* argument;
} RtkTimerRecord;

#ifdef __cplusplus
#include <cstddef>
static_assert(offsetof(RtkTimerRecord, hostTimerId) == 40);
static_assert(offsetof(RtkTimerRecord, argument) == 48);
static_assert(sizeof(RtkTimerRecord) <= 56, "must fit the timer's record size in the object pool");
extern "C" {
#endif

// `priority` (1-255, else 25010) is checked but not used: the host has
// one timer thread. Null callback or output 25093; name in use 25004; no
// record 25003.
RtkStatus RtkCreateTimer(const char* name, uint16_t priority, uint32_t reserved, RtkTimerCallback callback,
                         void* argument, RtkIdent* ident);

// Runs the callback every periodUs / 1000 ms (truncated, resolution 1 ms).
// A running timer is stopped first, so restarting changes its period.
// Period 0 or 0xFFFFFFFF 25090; a host that refuses the timer (also any
// period below 1000 us) 25003, and the timer is then left stopped.
RtkStatus RtkStartTimer(RtkIdent ident, uint32_t periodUs, uint32_t reserved);
// Stops the host timer; when it returns the callback no longer runs
// (unless called from the callback itself: then only later expiries end).
RtkStatus RtkStopTimer(RtkIdent ident);
RtkStatus RtkDeleteTimer(RtkIdent ident);

#ifdef __cplusplus
}
#endif
