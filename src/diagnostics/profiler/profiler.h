#pragma once
// The profiler as the rest of the runtime calls it: events with an info
// word, and the system stop that lets it keep its recording before a
// restart or a shutdown. The recording itself (event buffer, data module
// "prfmod$f", configuration module "prfmod$e") is not part of the runtime
// yet; until it is, the profiler never runs, so no event is taken and
// there is nothing to save.
//
// Event ids: the top byte is the event family, the low 24 bits the step or
// code. Safe from any task, including the exception tasks; logging never
// blocks.
#include <stdint.h>

#define KOPROFILER_E_NOT_RUNNING 30401u

// Families and steps logged by the exception code.
#define KOPROFILER_EVENT_RAISED 0x12000000u     // | low 24 bits of the exception number
#define KOPROFILER_EVENT_PROCESSOR 0x13000000u  // | low 24 bits of the exception vector
#define KOPROFILER_EVENT_SYSTEM_STOP 0x15000000u
// A write to a predefined logbook: + index * 256 + severity, info the record id.
#define KOPROFILER_EVENT_LOGBOOK 0x14000000u
#define KOPROFILER_STOP_STEP_EXCEPTION_BEGIN 1u
#define KOPROFILER_STOP_STEP_EXCEPTION_DONE 2u

// Kinds of a system stop.
#define KOPROFILER_STOP_EXCEPTION 0u
#define KOPROFILER_STOP_SHUTDOWN 1u

#ifdef __cplusplus
extern "C" {
#endif

// 0 when the event was recorded, KOPROFILER_E_NOT_RUNNING when the
// profiler does not run (the event is dropped).
uint16_t KoProfilerLogEvent(uint32_t eventId, uint32_t info);
// As KoProfilerLogEvent; a recorded event also marks the recording as
// holding logbook events.
uint16_t KoProfilerLogbookEvent(uint32_t eventId, uint32_t info);
// Stops the recording as its definition says for `kind` and saves it; 0.
// Nothing to do while no recording is installed.
uint16_t KoProfilerSystemStop(uint32_t kind);
// Ends the profiler at the shutdown (`kind` KOPROFILER_STOP_SHUTDOWN); 0.
uint16_t KoProfilerShutdown(uint32_t kind);

#ifdef __cplusplus
}
#endif
