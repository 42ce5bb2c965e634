/*
 * Finds a record by id, adds up record lengths backwards and resets a ring whose records prove
 * damaged. Both searches check the control block first and then step through evlogNextRecord or
 * evlogPrevRecord, validating each position before using it. Damage met on the way clears the ring
 * through evlogClearCorrupt, while a failed control check only returns its status.
 */
#include <cstring>

#include "diagnostics/eventlog/evid.h"
#include "diagnostics/eventlog/evlog_format_int.h"

using namespace evlog;

namespace {

// Negating as unsigned keeps the lowest int32_t value from overflowing.
uint32_t magnitude(int32_t d) { return d < 0 ? 0u - uint32_t(d) : uint32_t(d); }

}  // namespace

extern "C" void evlogClearCorrupt(EvlogRing* ring, const char* text) {
  evlogClearData(ring);
  EventLogRecord header;
  std::memset(&header, 0, sizeof header);
  header.Flags = EVLOG_KIND_TEXT << EVLOG_FLAG_KIND_SHIFT;
  header.Severity = 3;
  header.Code = EVLOG_CODE_CORRUPT;
  std::strncpy(header.TaskName, "EventLogSystem", sizeof header.TaskName);
  ditiGetTime(&header.Seconds, &header.Nanoseconds);
  evlogWriteRecord(ring, &header, nullptr, 0, text, uint32_t(std::strlen(text) + 1), nullptr, nullptr);
}

extern "C" uint16_t evlogFindRecord(EvlogRing* ring, uint32_t id, uint32_t* offset) {
  *offset = EVLOG_NO_RECORD;
  if (uint16_t status = evlogCheckControl(ring)) return status;
  const EventLogControl* c = ring->control;
  if (!evlogIdInRange(c, id)) return EVLOG_OK;

  // The signed difference gives the direction and rough distance even across the id wrap. With
  // LastId 2, id 0xFFFFFFFF gives -3 though it is two records back, since 0 is no id; the loop
  // compares ids, so this does no harm.
  const int32_t dLast = int32_t(id - c->LastId), dFirst = int32_t(id - c->FirstId);
  EventLogRecord cachedHeader;
  int32_t dCache = dLast;
  // Later writes may have covered the cached position, so it counts only if it still holds a
  // record with a current id.
  if (ring->cached != EVLOG_NO_RECORD && evlogReadRecord(ring, ring->cached, &cachedHeader) &&
      evlogIdInRange(c, cachedHeader.RecordId))
    dCache = int32_t(id - cachedHeader.RecordId);
  else
    ring->cached = c->LastOffset;

  uint32_t position;
  int32_t distance;
  if (id == c->LastId) {
    position = c->LastOffset, distance = 0;
  } else if (id == c->FirstId) {
    position = c->FirstOffset, distance = 0;
  } else if (dCache == 0 || (magnitude(dCache) <= magnitude(dLast) && magnitude(dCache) <= magnitude(dFirst))) {
    position = ring->cached, distance = dCache;
  } else if (magnitude(dLast) <= magnitude(dFirst)) {
    position = c->LastOffset, distance = dLast;
  } else {
    position = c->FirstOffset, distance = dFirst;
  }

  for (uint32_t steps = 0; position != EVLOG_NO_RECORD; ++steps) {
    EventLogRecord header;
    // A start at distance 0 must hold the id itself; otherwise the control block and the ring
    // disagree.
    if (steps > maxRecords(ring) || !evlogReadRecord(ring, position, &header) ||
        (distance == 0 && header.RecordId != id)) {
      evlogClearCorrupt(ring, "corrupted log data (find record)");
      return EVLOG_ERR_DAMAGED;
    }
    if (header.RecordId == id) {
      ring->cached = *offset = position;
      return EVLOG_OK;
    }
    position = distance < 0 ? evlogPrevRecord(ring, position) : evlogNextRecord(ring, position);
  }
  return EVLOG_OK;
}

extern "C" uint16_t evlogRequiredSize(EvlogRing* ring, uint32_t offset, uint32_t count, uint32_t* bytes) {
  *bytes = 0;
  if (uint16_t status = evlogCheckControl(ring)) return status;
  uint64_t sum = 0;
  uint32_t position = offset;
  // Reaching the oldest record before count is no error; the sum then covers the records there
  // are.
  for (uint32_t n = 0; n < count && position != EVLOG_NO_RECORD; ++n) {
    EventLogRecord header;
    if (n > maxRecords(ring) || !evlogReadRecord(ring, position, &header)) {
      evlogClearCorrupt(ring, "corrupted log data (required size)");
      return EVLOG_ERR_DAMAGED;
    }
    sum += header.TotalLength;
    position = evlogPrevRecord(ring, position);
  }
  *bytes = uint32_t(sum);
  return EVLOG_OK;
}
