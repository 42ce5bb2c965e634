#include "diagnostics/profiler/profiler.h"

// The profiler never runs without a recording: no task switch to log.
extern "C" void KoProfilerCycleEnd(void) {}
