#pragma once
// Recovery frames: run a piece of work (typically a read or write of
// memory that may not be accessible) so that a processor fault in it
// returns control to the caller instead of ending the process. The
// debugger server and exception collection read target memory this way.
//
// Every active koexcTry holds one frame record (C heap) in one
// process-wide list under one host lock, newest first, so the first frame
// found for a thread is its innermost one. The resume point itself lives
// on the thread's stack inside the host fault layer (host/host_fault.h),
// where the fault handler of the faulting thread jumps to it.
//
// A fault interrupts the work where it is: nothing is unwound, so the
// work must not hold locks or allocate what the caller cannot drop.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*koexcFunction)(void* argument);

// Sets up the frame list and its lock; 1, or 0 when the host gives no
// lock. Called once early; the other functions also set up on first use.
int koexcInit(void);
// function(argument) under a recovery frame of the calling thread: its
// result, or 1 when a fault interrupted it (also 1, without calling it,
// when no frame can be made).
int koexcTry(koexcFunction function, void* argument);
// memcpy under a recovery frame: 0 when copied, 1 when an access faulted
// (the destination may then be partly written).
int koexcSafeCopy(void* destination, const void* source, size_t length);
// For a thread that holds a recovery frame: sends it back to its innermost
// frame's resume point, as if it had faulted there. Meant for a thread
// that an exception monitor holds at a fault; a running thread is
// interrupted wherever it is. 1 when the thread was redirected, 0 when it
// has no frame or cannot be reached.
int koexcRecover(uint32_t hostThreadId);

#ifdef __cplusplus
}
#endif
