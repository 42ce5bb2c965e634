#include "eventlog/evlog_check.h"

#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "startup/module/mo_image.h"

namespace {

#define ELS_LINE(text) debugLog("ELS", 1, __LINE__, __FILE__, __func__, "%s", text)

struct Step {
  uint32_t offset;
  uint32_t gap;  // bytes skipped at the ring end to get there, 0 if none
};

// Where the record after one of `total` bytes at `offset` starts.
Step after(uint32_t size, uint32_t offset, uint32_t total) {
  uint64_t next = uint64_t(offset) + total;
  if (next >= size) return {uint32_t(next - size), 0};
  if (next > size - EVLOG_HEADER_SIZE) return {0, uint32_t(size - next)};
  return {uint32_t(next), 0};
}

uint32_t findValid(const EvlogRing& ring, uint32_t from) {
  for (uint32_t pos = from; pos <= ring.size - EVLOG_HEADER_SIZE; ++pos)
    if (evlogReadRecord(&ring, pos, nullptr)) return pos;
  return EVLOG_NO_RECORD;
}

// A ring of `size` bytes cannot hold more records than this; it bounds
// every walk over bytes that may be damaged.
uint32_t maxRecords(uint32_t size) { return size / EVLOG_MIN_RECORD + 1; }

}  // namespace

extern "C" {

bool evlogCheckRing(EventLogControl* control, const uint8_t* ring) {
  EventLogControl probe = *control;
  EvlogRing view;
  evlogRingBind(&view, &probe, const_cast<uint8_t*>(ring), control->DataSize);
  if (view.size < EVLOG_MIN_RING_SIZE) {
    ELS_LINE("size invalid");
    return false;
  }
  uint32_t first = findValid(view, 0);
  if (first == EVLOG_NO_RECORD) {
    ELS_LINE("no valid event found");
    return false;
  }
  EventLogRecord rec;
  evlogReadRecord(&view, first, &rec);
  EventLogRecord firstRec = rec;
  // The newest record ends the chain of consecutive ids from `first`.
  uint32_t newest = first;
  EventLogRecord newestRec = rec;
  for (uint32_t n = maxRecords(view.size); n > 0; --n) {
    Step s = after(view.size, newest, newestRec.TotalLength);
    if (!evlogReadRecord(&view, s.offset, &rec) || rec.RecordId != evlogNextId(newestRec.RecordId) ||
        s.offset == first)
      break;
    newest = s.offset;
    newestRec = rec;
  }
  // Older records may lie behind the newest one (the ring has wrapped);
  // they count only when they lead back to `first` without a break.
  uint32_t oldest = first;
  EventLogRecord oldestRec = firstRec;
  uint32_t candidate = after(view.size, newest, newestRec.TotalLength).offset;
  if (!evlogReadRecord(&view, candidate, nullptr)) candidate = findValid(view, candidate);
  if (candidate != EVLOG_NO_RECORD && candidate != first) {
    uint32_t pos = candidate;
    EventLogRecord candRec;
    evlogReadRecord(&view, pos, &candRec);
    rec = candRec;
    bool reached = false;
    for (uint32_t n = maxRecords(view.size); n > 0 && !reached; --n) {
      Step s = after(view.size, pos, rec.TotalLength);
      if (s.offset == first) {
        reached = true;
      } else if (!evlogReadRecord(&view, s.offset, &rec)) {
        break;
      }
      pos = s.offset;
    }
    if (reached) {
      oldest = candidate;
      oldestRec = candRec;
    } else {
      ELS_LINE("next is invalid");
    }
  }
  // The end gap is where a record of the chain was followed by the ring
  // start because no header fitted behind it.
  uint32_t gap = 0;
  uint32_t pos = oldest;
  rec = oldestRec;
  for (uint32_t n = maxRecords(view.size); n > 0 && pos != newest; --n) {
    Step s = after(view.size, pos, rec.TotalLength);
    if (s.gap) gap = s.gap;
    pos = s.offset;
    if (!evlogReadRecord(&view, pos, &rec)) break;
  }
  bool wrapped = oldestRec.RecordId > 1;
  if (wrapped) {
    Step s = after(view.size, newest, newestRec.TotalLength);
    if (s.gap) gap = s.gap;
  }
  uint64_t end = uint64_t(newest) + newestRec.TotalLength;
  control->Wrapped = wrapped ? 1 : 0;
  control->FirstOffset = oldest;
  control->FirstId = oldestRec.RecordId;
  control->LastOffset = newest;
  control->LastId = newestRec.RecordId;
  control->WriteOffset = uint32_t(end >= view.size ? end - view.size : end);
  control->EndGap = gap;
  return true;
}

bool evlogCheckConsistency(void* image, EventLogControl* out) {
  void* control = nullptr;
  void* ring = nullptr;
  uint32_t controlLength = 0, ringLength = 0;
  if (!image || MO_read(image, 1, 0, &control) != 0 || MO_read(image, 2, 0, &ring) != 0 ||
      MO_section_lng(image, 1, &controlLength) != 0 || MO_section_lng(image, 2, &ringLength) != 0 ||
      controlLength < sizeof(EventLogControl)) {
    ELS_LINE("read module failed");
    return false;
  }
  EventLogControl c;
  std::memcpy(&c, control, sizeof c);
  if (c.DataSize != ringLength) {
    ELS_LINE("size invalid");
    return false;
  }
  if (!evlogCheckRing(&c, static_cast<const uint8_t*>(ring))) return false;
  std::memcpy(control, &c, sizeof c);
  if (out) *out = c;
  return true;
}

uint16_t evlogRebuildRing(EventLogControl* newControl, uint8_t* newRing, uint32_t newSize,
                          const EventLogControl* oldControl, const uint8_t* oldRing) {
  if (newSize < EVLOG_MIN_RECORD) return EVLOG_ERR_TOO_LARGE;
  const EventLogControl& old = *oldControl;
  std::memset(newRing, 0, newSize);
  uint32_t n = 0, k = 0;
  if (old.LastId != 0 && old.FirstOffset + old.EndGap <= old.DataSize) {
    n = old.DataSize - old.EndGap - old.FirstOffset;
    k = old.Wrapped ? old.WriteOffset : 0;
    if (newSize < old.DataSize) {
      if (n > newSize) n = newSize;
      if (old.Wrapped) {
        k = newSize - n;
        if (k < EVLOG_HEADER_SIZE) k = 0;
        // Bytes past the newest record are stale (overwritten records, or
        // the oldest ones again); copying them would duplicate records.
        if (k > old.WriteOffset) k = old.WriteOffset;
      }
    }
    if (uint64_t(n) + k > newSize) k = newSize - n;
    std::memcpy(newRing, oldRing + old.FirstOffset, n);
    std::memcpy(newRing + n, oldRing, k);
  }
  newControl->DataSize = newSize;
  newControl->Wrapped = newControl->EndGap = newControl->LastId = newControl->LastOffset = 0;
  newControl->WriteOffset = newControl->FirstOffset = newControl->FirstId = 0;
  EvlogRing view;
  evlogRingBind(&view, newControl, newRing, newSize);
  EventLogRecord rec;
  uint32_t pos = 0;
  // Records are now laid out back to back from offset 0; one that was cut
  // (it no longer has its end mark inside the ring) ends the walk.
  while (pos <= newSize - EVLOG_HEADER_SIZE && evlogReadRecord(&view, pos, &rec) &&
         uint64_t(pos) + rec.TotalLength <= newSize &&
         (newControl->LastId == 0 || rec.RecordId == evlogNextId(newControl->LastId))) {
    if (newControl->FirstId == 0) newControl->FirstId = rec.RecordId;
    rec.BackOffset = pos - newControl->LastOffset;
    std::memcpy(newRing + pos + offsetof(EventLogRecord, BackOffset), &rec.BackOffset, sizeof rec.BackOffset);
    newControl->LastId = rec.RecordId;
    newControl->LastOffset = pos;
    pos += rec.TotalLength;
    newControl->WriteOffset = pos;
  }
  if (pos < newSize) std::memset(newRing + pos, 0, newSize - pos);
  if (newControl->WriteOffset >= newSize) newControl->WriteOffset = 0;
  return EVLOG_OK;
}

}  // extern "C"
