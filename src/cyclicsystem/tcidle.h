#pragma once
// Idle-time generator: in every idle cycle ("CYCLICSYSTEM/IDLETIME/
// CycleTime", default 10000 us) it lowers, for the idle time ("IdleTime",
// default 1000 us; 0 = no generator), the cyclic tasks of the classes
// that take part (number >= "FirstTaskClassAffected", default 2, and a
// cycle of at least the idle time: their idlePriority is set) and the
// init/exit task while it runs a request, to the priority of "TcIdle",
// and lets the filler task "TcIdleFiller" run. Its timing is the
// scheduler notification "TcIdleGen" (kind 7), its work the task
// "TcIdleGen".
//
// The notification callbacks only release semaphores; every priority
// change is made by the task "TcIdleGen".
#include <stdint.h>

#define TCIDLE_GEN_NAME "TcIdleGen"
#define TCIDLE_FILLER_NAME "TcIdleFiller"
#define TCIDLE_PRIORITY_NAME "TcIdle"

#ifdef __cplusplus
extern "C" {
#endif

// Called by TcInit. Configuration errors are logged (5001) and leave the
// system without a generator, answering 0; a task, semaphore or
// subscription that cannot be made answers its status.
int32_t tcIdleGenInit(void);
// Start-up step: resumes "TcIdleGen". 0 also without a generator.
int32_t TcIdleGenStart(void);

#ifdef __cplusplus
}
#endif
