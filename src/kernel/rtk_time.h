#pragma once
// Kernel time: the system tick, the microsecond counter and the real-time
// clock, all read from the shared time record (rtk_time_shared.h), never
// from the host clock; and the host timing functions that the I/O
// scheduler uses to measure itself against the host's counter.
//
// RtkRtcTime layout (12 bytes):
//   offset size meaning
//   0      2    year
//   2      1    month 1-12
//   3      1    day 1-31
//   4      1    weekday 1-7 (1 Monday ... 7 Sunday) as the kernel clock gives it
//   5      1    hour
//   6      1    minute
//   7      1    second
//   8      2    millisecond
//   10     2    microsecond (always 0 when read)
#include <stdint.h>

#include "kernel/rtk_status.h"

typedef struct RtkRtcTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t weekday;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint16_t millisecond;
  uint16_t microsecond;
} RtkRtcTime;

enum {
  RTK_E_CLOCK_FIELD = 25091,  // invalid clock field, or a date the host refuses
};

// The host timing functions of the I/O scheduler's time measurement: each
// reads the host's high-resolution counter into *counter (skipped when
// null) and differs only in what it answers, so that the cost of a call
// and of its result can be measured apart.
typedef struct RtkHostTimingOps {
  void (*read)(uint64_t* counter);
  int (*readAnswerZero)(uint64_t* counter);
  uint32_t (*readAnswer32)(uint64_t* counter, const uint32_t* value);
  uint64_t (*readAnswer64)(uint64_t* counter, const uint64_t* value);
  // Calls function(argument) first, then reads the counter.
  int (*callThenRead)(uint64_t* counter, int (*function)(void*), void* argument);
} RtkHostTimingOps;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(RtkRtcTime) == 12);
static_assert(offsetof(RtkRtcTime, month) == 2);
static_assert(offsetof(RtkRtcTime, weekday) == 4);
static_assert(offsetof(RtkRtcTime, second) == 7);
static_assert(offsetof(RtkRtcTime, millisecond) == 8);
static_assert(offsetof(RtkRtcTime, microsecond) == 10);
extern "C" {
#endif

// The system tick in microseconds (0 while no time record is set).
uint32_t RtkGetSystemTick(void);

// The simulated microsecond counter. Successive reads within one tick
// answer strictly increasing values until the tick's budget of `tickUsec`
// steps is used up, then repeat the last one until the next scheduler
// pass. Lock-free; safe from any task and from the timer thread. 0 while
// no time record is set.
uint32_t RtkReadUsecCounter(void);

// The clock in local time by the host's zone rules; weekday 7 = Sunday,
// microsecond 0. Answers 0; RTK_E_CLOCK_FIELD only for a null record or a
// moment the host cannot break down.
// Without a time record the clock reads as a fresh record's 0.
RtkStatus RtkGetRealTimeClock(RtkRtcTime* time);

// Sets the clock from a local time. RTK_E_CLOCK_FIELD (clock unchanged) for
// a field out of range or a date that does not exist; RTK_E_NO_RESOURCE
// without a time record. Writes the logbook warning 2075 with the change
// in seconds unless `quiet` is 1.
RtkStatus RtkSetRealTimeClock(const RtkRtcTime* time);
RtkStatus RtkSetRealTimeClockEx(const RtkRtcTime* time, uint8_t quiet);

// The "SystemClock" source of the I/O scheduler: clears the two 32-bit
// words of `context` and gives the seconds since 1970-01-01 UTC and the
// clock's milliseconds as nanoseconds. Null pointers are skipped.
void RtkGetTimeOfDay(void* context, uint32_t* seconds, uint32_t* nanoseconds);

const RtkHostTimingOps* RtkGetHostTimingOps(void);
// Counts of the host counter per millisecond.
uint32_t perfCountsPerMs(void);

#ifdef __cplusplus
}
#endif
