#pragma once
// The shared init/exit task "IE#n", which runs the init and exit parts of
// the cyclic programs one request at a time under its own scheduler
// notifications "IN#n" and "EX#n" (so an init of a class whose outputs are
// cycle-triggered keeps the class's timing), and the exception task class
// "TCEXC", which runs the exception program registered for an exception
// number with the cycle-time check of all classes suspended.
//
// Requests block the caller until the programs ran (or the request was
// aborted); never call them from a notification callback.
#include <stdint.h>

#include "cyclicsystem/cyp.h"
#include "cyclicsystem/tc.h"

#define TCIE_TASK_NAME "IE#n"
#define TCIE_INIT_NOTIFICATION "IN#n"
#define TCIE_EXIT_NOTIFICATION "EX#n"

#ifdef __cplusplus
extern "C" {
#endif

// How the init and exit parts of module programs are reached: through
// the loader's operations, bound by the layer that owns them. A missing
// entry counts as success.
typedef struct IeProgramOps {
  int32_t (*relocate)(cypRecord* program);
  int32_t (*callInit)(cypRecord* program);
  int32_t (*callExit)(cypRecord* program);
  // The program's cyclic entry, for exception programs; missing: cypRun.
  void (*callCyclic)(cypRecord* program);
} IeProgramOps;
// Copied; null clears.
void ieSetProgramOps(const IeProgramOps* ops);

// Makes the task on first use and counts one use; 0 on failure.
RtkIdent ieAttach(void);
// Gives back one use; the last removes task, notifications and semaphores.
void ieDetach(void);

// 0 or the first failing code; 27361 for a null class. A null program
// runs the class's whole chain.
int32_t tcRunProgramInit(TcRecord* tc, cypRecord* program);
int32_t tcRunProgramExit(TcRecord* tc, cypRecord* program);
// Ends the running request of the class with 27358 (init) or 27359
// (exit). The task that ran it is parked for good, never killed, since it
// may hold locks; a fresh "IE#n" takes its place. 27360 when no such
// request runs, 27361 for a null class, 0 when there is no task.
int32_t tcAbortInitExit(TcRecord* tc, cypRecord* program);

// The idle-time generator's slice: the task of a started request runs at
// the "TcIdle" priority meanwhile, and at the init priority after it.
void ieIdleBegin(void);
void ieIdleEnd(void);

// 1 when an exception program handled the number.
int tcExcTrigger(TcRecord* tcexc, uint32_t number);
int tcRunExcProgram(cypRecord* first, uint32_t number);
// The entry of the exception task, the "TCEXC" record as argument.
void tcExcBody(void* tcexc);

// Hands the init/exit task, the exception task class and the idle-time
// generator to the task-class layer; call before TcInit.
void tcInstallExtensions(void);

#ifdef __cplusplus
}
#endif
