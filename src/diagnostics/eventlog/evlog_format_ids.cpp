/*
 * Steps record ids around the skipped 0 and tests them against the logbook's range.
 */
#include "diagnostics/eventlog/evlog_format.h"

extern "C" uint32_t evlogNextId(uint32_t id) { return id == 0xFFFFFFFFu ? 1 : id + 1; }

extern "C" uint32_t evlogPrevId(uint32_t id) { return id <= 1 ? 0xFFFFFFFFu : id - 1; }

extern "C" int evlogIdInRange(const EventLogControl* control, uint32_t id) {
  const uint32_t first = control->FirstId, last = control->LastId;
  if (id == 0 || first == 0 || last == 0) return 0;
  if (first <= last) return first <= id && id <= last;
  // With first 0xFFFFFFFE and last 3, id 1 is inside and 4 is not.
  return id >= first || id <= last;
}
