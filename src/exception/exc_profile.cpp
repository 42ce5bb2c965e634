/*
 * Turns exception records and stop steps into profiler events.
 */
#include "exception/exc_profile.h"

#include "diagnostics/profiler/profiler.h"

void excProfileRaise(const ExcRecord* record) {
  uint32_t family = 0;
  switch (record->type) {
    case EXC_TYPE_PROCESSOR: family = KOPROFILER_EVENT_PROCESSOR; break;
    case EXC_TYPE_RAISED:
    case EXC_TYPE_MEMORY: family = KOPROFILER_EVENT_RAISED; break;
    default: return;
  }
  // The number is cut to 24 bits, so 0x0100000E logs as 0x0E and the top byte comes from the
  // family alone.
  KoProfilerLogEvent(family | (record->number & 0xFFFFFFu), record->info);
}

void excProfileStopStep(uint32_t step) { KoProfilerLogEvent(KOPROFILER_EVENT_SYSTEM_STOP, step); }
