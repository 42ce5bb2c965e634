#include "diagnostics/profiler/profiler.h"

// Without a recording there is nothing to end.
extern "C" uint16_t KoProfilerShutdown(uint32_t) { return 0; }
