/*
 * Steps from a record to its neighbours, forwards by its own length and backwards by BackOffset,
 * and skips the end gap in both directions.
 */
#include "diagnostics/eventlog/evlog_format_int.h"

extern "C" uint32_t evlogNextRecord(const EvlogRing* ring, uint32_t offset) {
  EventLogRecord header;
  const EventLogControl* c = ring->control;
  if (!evlogReadRecord(ring, offset, &header) || !evlogIdInRange(c, header.RecordId) ||
      header.RecordId == c->LastId || c->EndGap >= EVLOG_HEADER_SIZE)
    return EVLOG_NO_RECORD;
  uint64_t next = uint64_t(offset) + header.TotalLength;
  // With size 4096 and gap 50, a record of 146 bytes at 3900 ends at 4046, and the next is at 0.
  if (next >= ring->size - c->EndGap) next = next + c->EndGap - ring->size;
  return next < ring->size ? uint32_t(next) : EVLOG_NO_RECORD;
}

extern "C" uint32_t evlogPrevRecord(const EvlogRing* ring, uint32_t offset) {
  EventLogRecord header;
  const EventLogControl* c = ring->control;
  if (!evlogReadRecord(ring, offset, &header) || header.RecordId == c->FirstId || header.BackOffset == 0 ||
      !evlogIdInRange(c, header.RecordId) || header.BackOffset > ring->size || c->EndGap >= EVLOG_HEADER_SIZE)
    return EVLOG_NO_RECORD;
  int64_t previous = int64_t(offset) - header.BackOffset;
  // The same ring backwards: offset 0 minus 146 plus 4046 gives 3900.
  if (previous < 0) previous += ring->size - c->EndGap;
  return previous >= 0 && previous < int64_t(ring->size) ? uint32_t(previous) : EVLOG_NO_RECORD;
}
