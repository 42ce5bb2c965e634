#pragma once
// I/O scheduler notifications: periodic work with up to three callbacks
// (start, output, check) run by the scheduler task at fixed phases of the
// tick, and the job queue through which other tasks change the scheduler's
// state. At most 96 callbacks are scheduled at once (the slot table).
//
// Kinds (phases in 1/256 tick; o offset, q output offset, p period, ticks):
//   kind  start             output            check                  check
//   0     -                 -                 35 at o                on
//   1     41 at o           -                 51 (q!=0) / 179, o+q   on
//   2     93 at o           230 at o+q        87 at o+p              off
//   3     -                 -                 75 at o                on
//   4     9 at o            -                 51 (q!=0) / 179, o+q   on
//   5     -                 -                 75(+128 p odd), o+p/2  on
//   6     93(+128 p odd),   230 at max(o+q,   87 at o+p              off
//         o+p/2             start offset)
//   7     93 at o           102 at o+q        87 at o+p              off
//   9     93 at o           230 at o+q        87 at o+p              off
//   10    29 at o           -                 23 at o+p              on
// Phases below 16 run before the tick's clock update, the rest after it;
// 128 and above in the half-tick phase.
//
// A callback answers 1 when its work is done. A start or output that
// answered 1 waits for the next check that answers 1; a check that does
// not answer 1 counts a miss, and more than `tolerance` consecutive misses
// are cycle-time violations (exception code 27306 by default).
//
// Subscription and unsubscription block until the scheduler's next pass:
// never call them from a notification callback.
#include <stdint.h>

#include "cyclicsystem/sios.h"
#include "kernel/rtk_object.h"

#define SIOS_SLOT_COUNT 96u
#define SIOS_NAME_MAX 32u

typedef struct SiosNotification SiosNotification;
typedef struct SiosClient SiosClient;

// Job queue modes: bit 1 set, the caller does not wait for the job.
#define SIOS_JOB_ASYNC 0x2u

// States given to state callbacks.
enum {
  SIOS_STATE_RUNNING = 1,
  SIOS_STATE_STOPPED = 2,
  SIOS_STATE_EXC_ENABLED = 3,
  SIOS_STATE_EXC_DISABLED = 4,
};

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t (*SiosCallback)(void* argument);
typedef void (*SiosStateCallback)(void* argument, uint32_t state);
// A job answers 0 when done; anything else retries it in the next pass.
typedef int32_t (*SiosJob)(void* argument);

// 0 or 27303 (bad arguments, a kind outside the table, no memory, or not
// enough free slots: then nothing is taken and *record is null).
int32_t siosSubscribeNotification(const char* name, uint32_t kind, SiosCallback start, void* startArg,
                                  SiosCallback check, void* checkArg, SiosCallback output, void* outputArg,
                                  int32_t periodTicks, int32_t offsetTicks, int32_t outputOffsetTicks,
                                  int32_t tolerance, SiosNotification** record);
// The record is freed by the scheduler between passes, never under one of
// its running callbacks.
int32_t siosUnsubscribeNotification(SiosNotification* record);
// Scheduled from the scheduler's next pass on; 27303 while a previous
// activation or removal is pending.
int32_t siosActivateNotification(SiosNotification* record);
int32_t siosDeactivateNotification(SiosNotification* record);
int32_t siosSetTiming(SiosNotification* record, int32_t periodTicks, int32_t offsetTicks, int32_t outputOffsetTicks,
                      int32_t tolerance);
int32_t siosSetTolerance(SiosNotification* record, int32_t tolerance);
int32_t siosSetExcInfo(SiosNotification* record, uint8_t excParam, uint16_t excCode, RtkIdent excTask);
int32_t siosCheckCycleTimeOn(SiosNotification* record);
int32_t siosCheckCycleTimeAllOff(void);
int32_t siosCheckCycleTimeAllOn(void);
int32_t siosCheckCycleTimeIoEnable(void);
int32_t siosSetStateCallback(SiosNotification* record, SiosStateCallback callback, void* argument);
// The violations counted so far (for diagnosis).
uint32_t siosGetViolationCount(const SiosNotification* record);

// Job clients: 0 or 1 when it cannot be made.
int32_t siosCreateClient(SiosClient** client);
// Waits while the client's job is pending.
int32_t siosDeleteClient(SiosClient* client);
// Queues job(argument) on the client for the scheduler's next pass: 1 when
// the client still holds a job (nothing queued); else 0 once queued
// (SIOS_JOB_ASYNC) or once done.
uint32_t siosQueueJob(SiosClient* client, SiosJob job, void* argument, uint32_t mode);

int32_t siosCheckStub(void* a, void* b);
int32_t siosCalcHalfSlack(int32_t a);

// Violations are raised through this operation (ExcThrowAsync unless
// replaced); answers the one it replaced. Null restores ExcThrowAsync.
typedef RtkStatus (*SiosExcRaise)(RtkIdent task, uint32_t number, uint32_t code, const char* text);
SiosExcRaise siosSetExcRaise(SiosExcRaise raise);

#ifdef __cplusplus
}
#endif
