/*
 * Appends a record to the ring and drops the oldest ones it covers. evlogWriteRecord checks the
 * arguments and the control block, place works out the new positions and moves FirstId and
 * FirstOffset past the covered records, and then the bytes are copied in. The order matters: place
 * has to walk the old headers before they are overwritten, and the other control fields change
 * only after the record is complete.
 */
#include <cstring>

#include "diagnostics/eventlog/evlog_format_int.h"

using namespace evlog;

namespace {

// The part of the control block a write changes; committed only once the
// record is complete, so that a flusher's copy never points at half a record.
struct Placement {
  uint32_t wrapped, endGap, lastId, lastOffset, writeOffset;
};

// Bytes of old records, counted from the oldest, that the new record at
// [start, end) covers. Only record bytes count: the old end gap that the new
// record passes holds none, and counting it (a wrapping record has already
// zeroed the new gap) would drop the intact record after it.
uint32_t overlap(const EvlogRing* ring, const Placement& n) {
  const uint32_t s = n.lastOffset, e = n.writeOffset, f = ring->control->FirstOffset;
  const uint32_t recordsEnd = ring->size - ring->control->EndGap;
  if (s < e) {
    if (f < s || f >= e) return 0;
    const uint32_t covered = e < recordsEnd ? e : recordsEnd;
    return covered > f ? covered - f : 0;
  }
  // The new record wraps. If the oldest lies at or after its start, the count runs from there to
  // the old gap and on through the first e bytes.
  if (f >= s) return recordsEnd - f + e;
  return f < e ? e - f : 0;
}

Placement place(EvlogRing* ring, uint32_t total) {
  EventLogControl* c = ring->control;
  Placement n{c->Wrapped, c->EndGap, c->LastId, c->LastOffset, c->WriteOffset};
  uint32_t avail = ring->size - c->WriteOffset;
  // A header must not wrap: with 50 bytes left of 4096 the record starts at 0 and those 50 become
  // the end gap.
  if (avail < EVLOG_HEADER_SIZE) {
    n.lastOffset = 0;
    n.wrapped = 1;
    n.endGap = avail;
    avail = ring->size;
  } else {
    n.lastOffset = c->WriteOffset;
    if (c->WriteOffset == 0 && c->LastId != 0) n.wrapped = 1;
  }
  n.lastId = evlogNextId(c->LastId);
  if (total < avail) {
    n.writeOffset = n.lastOffset + total;
    if (n.wrapped && avail - total < EVLOG_HEADER_SIZE) n.endGap = avail - total;
  } else {
    // With 300 bytes left, a record of 450 continues to offset 150; an exact fit gives 0 and
    // leaves setting the wrapped mark to the next write.
    n.writeOffset = total - avail;
    n.endGap = 0;
    if (n.writeOffset != 0) n.wrapped = 1;
  }

  if (c->FirstId == 0) return n;  // nothing old to overwrite
  // Start equals end only when the record fills the whole ring, so no old one survives.
  if (n.lastOffset == n.writeOffset) {
    c->FirstOffset = n.lastOffset;
    c->FirstId = n.lastId;
    return n;
  }
  uint32_t left = overlap(ring, n);
  uint32_t oldest = c->FirstOffset;
  for (uint32_t steps = 0; left > 0 && oldest != EVLOG_NO_RECORD; ++steps) {
    EventLogRecord header;
    if (steps > maxRecords(ring) || !evlogReadRecord(ring, oldest, &header)) {
      oldest = EVLOG_NO_RECORD;
      break;
    }
    // A partly covered record goes as a whole: with 100 bytes covered and old records of 92 and
    // 150, both are dropped.
    left -= header.TotalLength < left ? header.TotalLength : left;
    oldest = evlogNextRecord(ring, oldest);
  }
  EventLogRecord header;
  if (oldest == EVLOG_NO_RECORD || !evlogReadRecord(ring, oldest, &header)) {
    c->FirstId = n.lastId;
    c->FirstOffset = n.lastOffset;
  } else {
    c->FirstId = header.RecordId;
    c->FirstOffset = oldest;
  }
  return n;
}

bool ranOverSave(int32_t save, uint32_t before, uint32_t after) {
  if (save < 0) return false;
  const uint32_t p = uint32_t(save);
  // A write from 3900 to 100 runs over a save offset of 3950 or 50 but not 3000; one equal to the
  // old or new write offset does not count.
  return after > before ? before < p && p < after : p > before || p < after;
}

}  // namespace

extern "C" uint16_t evlogWriteRecord(EvlogRing* ring, const EventLogRecord* header, const void* binary,
                                     uint32_t binaryLength, const char* text, uint32_t textLength, uint32_t* id,
                                     int32_t* saveOffset) {
  if (!header || (textLength && !text) || (binaryLength && !binary)) return EVLOG_ERR_BAD_ARGUMENT;
  if (uint16_t status = evlogCheckControl(ring)) return status;
  const uint64_t total = uint64_t(EVLOG_MIN_RECORD) + textLength + binaryLength;
  if (total > ring->size) return EVLOG_ERR_TOO_LARGE;

  EventLogControl* c = ring->control;
  const uint32_t lastBefore = c->LastOffset, writeBefore = c->WriteOffset;
  const bool hadRecords = c->LastId != 0;
  const uint32_t endGapBefore = c->EndGap;
  const Placement n = place(ring, uint32_t(total));

  EventLogRecord record = *header;
  // evlogReadRecord refuses a record with Magic 0, so this one is not valid until the magic goes
  // in after the end mark.
  record.Magic = 0;
  record.RecordId = n.lastId;
  // Recovers the previous record's length from its start and end, using the gap from before this
  // write: size 4096, last 4000, write 104 and no gap give 200.
  record.BackOffset = !hadRecords                 ? 0
                      : writeBefore >= lastBefore ? writeBefore - lastBefore
                                                  : ring->size - endGapBefore - lastBefore + writeBefore;
  record.TotalLength = uint32_t(total);
  record.PayloadLength = textLength + binaryLength;
  uint32_t position = n.lastOffset;
  copyIn(ring, position, &record, sizeof record);
  position = ringAdd(ring->size, position, EVLOG_HEADER_SIZE);
  copyIn(ring, position, text, textLength);
  position = ringAdd(ring->size, position, textLength);
  copyIn(ring, position, binary, binaryLength);
  position = ringAdd(ring->size, position, binaryLength);
  const uint32_t endMark = EVLOG_END_MARK, magic = EVLOG_RECORD_MAGIC;
  copyIn(ring, position, &endMark, sizeof endMark);
  std::memcpy(ring->data + n.lastOffset, &magic, sizeof magic);

  if (saveOffset && ranOverSave(*saveOffset, writeBefore, n.writeOffset)) *saveOffset = -1;
  c->Wrapped = n.wrapped;
  c->EndGap = n.endGap;
  c->LastOffset = n.lastOffset;
  c->LastId = n.lastId;
  c->WriteOffset = n.writeOffset;
  // place leaves FirstId at 0 in an empty ring; the first record is then also the oldest.
  if (c->FirstId == 0) {
    c->FirstId = c->LastId;
    c->FirstOffset = c->LastOffset;
  }
  if (id) *id = n.lastId;
  return EVLOG_OK;
}
