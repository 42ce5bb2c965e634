#pragma once
// Consistency check and rebuild of a logbook ring.
//
// A snapshot of a logbook module is taken without the logbook's lock, so
// its control block may be ahead of or behind its ring. The check finds
// the records themselves (start magic, lengths, end mark) and recomputes
// the control block from the longest chain of consecutive ids, so that a
// half-written record (its start magic still 0) is simply not part of it.
#include <stdint.h>

#include "diagnostics/eventlog/evlog_format.h"

#ifdef __cplusplus
extern "C" {
#endif

// Recomputes `*control` (DataSize, TimeZone, DaylightSaving and Attributes
// are kept) from the ring of DataSize bytes. False when the ring holds no
// valid record; `*control` is then unchanged.
bool evlogCheckRing(EventLogControl* control, const uint8_t* ring);

// The check on a logbook module image: the recomputed control block is
// written into the image (section 1) and copied to `out` when not null.
bool evlogCheckConsistency(void* image, EventLogControl* out);

// Copies the records of an old ring (control block `oldControl`, bytes
// `oldRing`) into the empty ring `newRing` of `newSize` bytes, oldest
// first, and sets `newControl` (which holds DataSize = newSize) to match.
// When the new ring is smaller the oldest records are kept as far as they
// fit. Answers 0, or 31251 for a size below one header.
uint16_t evlogRebuildRing(EventLogControl* newControl, uint8_t* newRing, uint32_t newSize,
                          const EventLogControl* oldControl, const uint8_t* oldRing);

#ifdef __cplusplus
}
#endif
