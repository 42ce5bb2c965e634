#pragma once
// How a fatal exception ends: the restart of kind 64. Restart control is
// not part of this runtime yet, so the restart is the end of the process
// with the restart kind as exit status; everything that ends the process
// for an exception goes through excRestartNow.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// First caller only: dispatches the reset record 135 so that the
// exception task class sees the coming restart.
void excPrepareRestart(void);
// Ends the process with restart kind 64. Returns only when a test has
// swapped the end function.
void excRestartNow(void);
// The record written in diagnosis mode in place of the restart.
void excWriteNoReset(uint32_t code);

// Swaps the end of the process (tests); null restores the process end.
// Answers the one before.
typedef void (*ExcProcessEnd)(uint32_t restartKind);
ExcProcessEnd excSetProcessEnd(ExcProcessEnd end);
// Lets excPrepareRestart act again (tests run several exceptions).
void excResetPrepared(void);

#ifdef __cplusplus
}
#endif
