#pragma once
// Host processor faults: run a piece of work such that a fault inside it
// returns control to the caller instead of ending the process.
//
// Stands in for the thread-context calls of the host the runtime was
// written for (an outside monitor suspends the faulting thread and moves
// its instruction pointer to the recovery point): here the faulting
// thread's own signal handler does the move.
//
// Promises:
// - SIGSEGV, SIGBUS, SIGFPE and SIGILL raised by the calling thread while
//   hostFaultRun's work runs end the work at once and hostFaultRun answers
//   false. The thread goes on normally; its signal mask is restored.
// - Runs nest: a fault returns to the innermost run of the faulting thread
//   only. Frames of other threads are never used.
// - A fault in a thread without a run (or in the handler's own code) gets
//   the disposition that was in place before the first run: by default
//   the process dies of the signal as it would have without this layer.
// - On first use in a thread, the thread gets an alternate signal stack
//   (unless it already has one), so a stack overflow inside a run is also
//   recovered. The stack is released when the thread ends.
// - The handlers are installed process-wide on the first run of any thread.
// - The work must not leave locks held or objects half-changed that the
//   caller cannot cope with: nothing is unwound, no destructors run.
#include <cstdint>

#include "host/host_thread.h"

// Runs work(argument). True and the work's result in *result when the
// work returned; false (result untouched) when a fault or a recovery
// request ended it, or when the host refused the handlers.
bool hostFaultRun(int (*work)(void* argument), void* argument, int* result);

// Asks thread `thread` of this process to leave its innermost run at once,
// as if it had faulted there. Asynchronous: the thread may be anywhere in
// the work, so callers use it only for a thread known to be stopped at a
// fault. A thread without a run ignores the request. False when the
// thread does not exist or the request cannot be sent.
bool hostFaultRequestRecovery(HostThreadId thread);

// The signal that carries recovery requests; other code must not use it.
int hostFaultRecoverySignal();
