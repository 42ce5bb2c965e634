#pragma once
// The I/O scheduler: the task "IOScheduler" that advances simulated time
// one system tick per pass in the shared time record (kernel/
// rtk_time_shared.h), runs the due notifications (sios_notify.h) in a tick
// phase and a half-tick phase, and paces itself against the host's
// high-resolution counter with the speed factor written from outside.
//
// Scheduler time is 64-bit in 1/256 of a system tick: the tick phase of
// tick k is 256 k, its half-tick phase 256 k + 128. Outside controls in
// the record: stepCounter -1 halts (jobs are still served, nothing
// advances), n > 0 runs n ticks and halts, 0 runs freely; speedFactor is
// host time per simulated time (1.0 real time, larger slower, at most
// 0.0001 or not a number as fast as possible).
//
// Time readers are lock-free and safe from any task; the scheduler task is
// the only writer.
#include <stdint.h>

#include "kernel/rtk_object.h"

enum {
  SIOS_E_IMAGE_TABLE = 27301,  // the I/O image table cannot be made
  SIOS_E_START = 27302,        // no timer device, bad system tick, no record or no task
  SIOS_E_NOTIFY = 27303,       // bad notification arguments, no memory or no slot
  SIOS_E_NULL_RECORD = 27304,  // null notification record
  SIOS_EXC_CYCLE_TIME = 27306, // default exception code of a cycle-time violation
  SIOS_EXC_IMAGE_OVERRUN = 27307,  // a producer found no free image slot
  SIOS_DTMX = 27309,           // the answer of both data-type mutex operations
};

#define SIOS_TASK_NAME "IOScheduler"
#define SIOS_DEFAULT_TICK_USEC 1000u

#ifdef __cplusplus
extern "C" {
#endif

// The I/O image table the scheduler makes at siosInit lives in the PV layer
// above; that layer installs its operations here before siosInit.
typedef struct SiosImageTableOps {
  int32_t (*init)(uint32_t entryCount, uint32_t consumerCapacity);
  int32_t (*exit)(void);
  void (*setNotifyCallback)(void (*callback)(void));
} SiosImageTableOps;
// The table is copied; null removes it (siosInit then answers 27301).
void siosSetImageTableOps(const SiosImageTableOps* ops);

// What the tick generator needs of the restart control above it: the call
// when the scheduler stops, and the release of the service watchdog every
// 10 ms of simulated time. Null entries do nothing.
typedef struct SiosWatchdogOps {
  void (*onSchedulerStopped)(void);
  void (*releaseServiceWdg)(void);
} SiosWatchdogOps;
void siosSetWatchdogOps(const SiosWatchdogOps* ops);

// Called by the scheduler task once per pass between the tick and the
// half-tick phase: the task classes release their flagged cycles there and
// wait for them, so simulated time stands still while they run.
typedef void (*SiosTaskClassRelease)(void);
void siosSetTaskClassRelease(SiosTaskClassRelease release);

// Resets the scheduler and makes the I/O image table (64 entries, 12
// consumers): 0 or 27301.
int32_t siosInit(void);
// Reads "CYCLICSYSTEM/TimerDevice" when `timerDevice` is null,
// "CYCLICSYSTEM/SystemTick" (default 1000; 0 or negative is refused),
// calibrates, creates the task and broadcasts state 1: 0 or 27302, each
// refusal with a logbook entry.
int32_t siosStart(const char* timerDevice);
// Broadcasts state 2; the task keeps running its passes.
int32_t siosStop(void);
// The tick generator "TickGen" (millisecond and 10 ms counters).
int32_t TickGenInit(void);

uint32_t siosGetTickUsec(void);
uint32_t siosGetTimeUsec(void);
int32_t siosGetDelayUsec(void);
uint32_t siosGetTimeStamp(void);
uint32_t IoSchedulerReadMsec(void);
uint32_t IoSchedulerReadUsecInTick(void);
uint32_t siosGetState(void);
void siosGetTickTime(uint64_t* schedTime);
void siosClockGetTime(uint32_t* seconds, uint32_t* nanoseconds);
void siosClockGetRes(uint32_t* nanoseconds);
void siosGetClockAndTimeUsec(uint32_t* seconds, uint32_t* nanoseconds, uint32_t* timeUsec);

// Exclusive use of the scheduler's state across the next tick boundary;
// the next tick phase waits for the release. Both answer 27309.
int32_t siosTakeDataTypeMutex(void);
int32_t siosReleaseDataTypeMutex(void);

uint16_t siosGetTaskPriority(void);

#ifdef __cplusplus
}
#endif
