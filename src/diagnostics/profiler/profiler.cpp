// No recording is installed on this runtime yet: the profiler stays in
// its "not running" state and has no data module to save.
#include "diagnostics/profiler/profiler.h"

extern "C" {

uint16_t KoProfilerLogEvent(uint32_t, uint32_t) { return KOPROFILER_E_NOT_RUNNING; }

uint16_t KoProfilerSystemStop(uint32_t) { return 0; }

}  // extern "C"
