#include "diagnostics/profiler/profiler.h"

// The program ring belongs to a recording, and none is installed.
extern "C" void KoProfilerUnregisterProgram(const void*) {}
