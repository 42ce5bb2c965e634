#pragma once
// A profiler event about one cyclic program: its info word is the
// program record's address, which fits it on this 32-bit target.
#include <stdint.h>

#include "cyclicsystem/cyp.h"
#include "diagnostics/profiler/profiler.h"

inline void cypProfile(uint32_t eventId, const cypRecord* program) {
  KoProfilerLogEvent(eventId, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(program)));
}
