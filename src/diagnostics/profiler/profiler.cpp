// No recording is installed on this runtime yet: the profiler stays in
// its "not running" state and has no data module to save. Each entry point
// has a file of its own, so that a program standing in for one of them
// does not pull in the others.
#include "diagnostics/profiler/profiler.h"

extern "C" uint16_t KoProfilerLogEvent(uint32_t, uint32_t) { return KOPROFILER_E_NOT_RUNNING; }
