#pragma once
// Exceptions: raising, the exception FIFO, the exception tasks and the
// dispatch by exception type. Processor exceptions of the runtime's own
// tasks arrive from the debug companion over the exception channel (see
// exc_pipe_server.h); everything else is raised by runtime code here.
//
// A fatal exception ends in a restart of kind 64 (the process ends), or,
// for a processor exception while the controller runs in diagnosis mode,
// in the logbook entry "No Reset after Exception (DIAGNOSE)".
#include <stdbool.h>
#include <stdint.h>

#include "exception/exc_record.h"
#include "kernel/rtk_object.h"

#define EXC_DEBUGLOG_COMPONENT "Exception"
#define EXC_FIFO_BYTES 9216u
#define EXC_NO_RESET_TEXT "No Reset after Exception (DIAGNOSE)"

#ifdef __cplusplus
extern "C" {
#endif

// Raises an exception of type 1 and dispatches it on the calling task; 1
// when the exception task class handled it. `text` may be null; it is cut
// to 255 characters.
int ExcThrow(uint32_t number, uint32_t code, uint32_t info, const char* text);
// Raise for another task through the FIFO; 0 or a kernel status (25016
// for an unknown task).
RtkStatus ExcThrowAsync(RtkIdent task, uint32_t number, uint32_t code, const char* text);
RtkStatus ExcThrowMemory(RtkIdent task, uint32_t code);
// A reset record (reasons 131-135) dispatched at once on the caller.
int ExcThrowReset(uint32_t reason);

// Runs the exception task class for `number`; 1 when it handled it. 0
// without a call for number 0, without an exception task class or in
// service mode.
int ExcCallUserHandler(uint32_t number);
// The exception task class's synchronous trigger, installed by the cyclic
// system once "TCEXC" exists (null removes it).
typedef int (*ExcTaskClassTrigger)(uint32_t number);
void ExcSetTaskClassTrigger(ExcTaskClassTrigger trigger);

// Creates the FIFO, the exception channel of `instanceName`, starts the
// debug companion and the three exception tasks. False (with a debug-log
// line) at the first failure.
bool ExcTasksStart(const char* instanceName);
// Only the FIFO and the two exception tasks, for an instance whose
// exceptions come from elsewhere (and for tests).
bool excTasksStartLocal(void);

// Logs the record's profiler event and writes it to the FIFO without
// waiting.
RtkStatus exceptionRaise(const ExcRecord* record);
// Blocks until a record arrives; false when the FIFO failed.
bool exceptionWait(ExcRecord* record);
// Dispatches by type; 1 when a handler took the exception.
int excDispatch(ExcRecord* record);

// True in diagnosis mode (system state byte 20 is ' ').
bool excIsDiagnosisMode(void);
bool excIsServiceMode(void);

#ifdef __cplusplus
}
#endif
