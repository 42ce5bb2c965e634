#pragma once
// The profiler as the rest of the runtime calls it: events with an info
// word, the task switches of the cyclic tasks, the cyclic programs it
// names in a recording, and the system stop that lets it keep its
// recording before a restart or a shutdown. The recording itself (event
// buffer, data module "prfmod$f", configuration module "prfmod$e") is not
// part of the runtime yet; until it is, the profiler never runs, so no
// event is taken and there is nothing to save.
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

// Families of the cyclic system, info the task class number (9 for the
// exception class), with the step of the cycle in the low bits. A task
// class cycle takes every step; the init, exit and exception runs have no
// "output released" step.
#define KOPROFILER_EVENT_CYCLE 0x1E000000u
#define KOPROFILER_EVENT_INIT 0x1B000000u
#define KOPROFILER_EVENT_EXIT 0x1C000000u
#define KOPROFILER_EVENT_EXCEPTION_CLASS 0x1D000000u
#define KOPROFILER_STEP_BEGIN 0u
#define KOPROFILER_STEP_INPUT_DONE 1u
#define KOPROFILER_STEP_PROGRAMS_DONE 2u
#define KOPROFILER_STEP_OUTPUT_RELEASED 3u
#define KOPROFILER_STEP_OUTPUT_DONE 4u

// Around one part of a cyclic program, info the program record's address.
#define KOPROFILER_EVENT_PROGRAM_CYCLIC 0x02000000u
#define KOPROFILER_EVENT_PROGRAM_CYCLIC_DONE 0x02000001u
#define KOPROFILER_EVENT_PROGRAM_INIT 0x02000002u
#define KOPROFILER_EVENT_PROGRAM_INIT_DONE 0x02000003u
#define KOPROFILER_EVENT_PROGRAM_EXIT 0x02000004u
#define KOPROFILER_EVENT_PROGRAM_EXIT_DONE 0x02000005u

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
// The calling task's cycle begins / ends: the task switches of the
// recording. Nothing is logged while the profiler does not run.
void KoProfilerCycleBegin(void);
void KoProfilerCycleEnd(void);
// A cyclic program (its record, which the profiler only keeps by address)
// enters / leaves the recording's program ring. Without a recording there
// is no ring and nothing is kept.
void KoProfilerRegisterProgram(const void* program);
void KoProfilerUnregisterProgram(const void* program);

#ifdef __cplusplus
}
#endif
