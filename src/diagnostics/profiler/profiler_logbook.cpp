/*
 * Refuses logbook events with the not-running status, ignoring both arguments.
 */
#include "diagnostics/profiler/profiler.h"

extern "C" uint16_t KoProfilerLogbookEvent(uint32_t, uint32_t) { return KOPROFILER_E_NOT_RUNNING; }
