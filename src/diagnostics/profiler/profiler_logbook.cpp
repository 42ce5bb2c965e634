// Kept apart from the other entry points so that a program standing in
// for one of them does not pull in the others.
#include "diagnostics/profiler/profiler.h"

extern "C" uint16_t KoProfilerLogbookEvent(uint32_t, uint32_t) { return KOPROFILER_E_NOT_RUNNING; }
