#include "diagnostics/profiler/profiler.h"

// Nothing recorded, nothing to save.
extern "C" uint16_t KoProfilerSystemStop(uint32_t) { return 0; }
