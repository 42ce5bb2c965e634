// Reads in the legacy v100 form (see kolog.h for the entry layouts).
#include <cstring>

#include "eventlog/kolog.h"
#include "eventlog/kolog_int.h"
#include "kernel/rtk_lock.h"

namespace {

// Finds a record by id under the logbook's lock and copies it out in one of three legacy layouts.
// Every read goes through withRecord, which locks, locates and reads the record, then calls
// readSeveral, putShort or putExtended while the lock is still held, so the ring cannot change
// under them. These turn a copy of the header into its v100 form and fetch the payload separately.
// A reader that had to clear the ring reports it through the damaged flag, and withRecord flushes
// the logbook after unlocking.
constexpr uint32_t kShortBinary = 4;
constexpr uint32_t kShortText = 32;

bool isEventIdRecord(const EventLogRecord& r) { return (r.Flags & EVLOG_FLAG_EVENT_ID) != 0; }

// Bytes of the record's multi-record v100 entry.
uint32_t entryLength(const EventLogRecord& r) {
  return isEventIdRecord(r) ? EVLOG_HEADER_SIZE : r.TotalLength - EVLOG_END_MARK_SIZE;
}

// The multi-record entry of the record at `offset` into `out` (entryLength bytes).
void putEntry(const EvlogRing* ring, uint32_t offset, const EventLogRecord& r, uint8_t* out, uint32_t secondsToAdd) {
  EventLogV100Entry e = r;
  if (evlogCreateV100Entry(&e, secondsToAdd) == EVLOG_OK) {
    // A record stores its text before its binary data, but the v100 entry wants the binary first,
    // so the two are read separately. A payload of 10 bytes with a 6-byte text puts 4 binary bytes
    // at 88 and the text at 92. An event-id record skips this and yields only the placeholder
    // header.
    const uint32_t text = kologTextLength(ring, offset, r), binary = r.PayloadLength - text;
    e.PayloadLength = binary;
    e.reserved = text;
    evlogReadPayload(ring, offset, text, out + EVLOG_HEADER_SIZE, binary);
    evlogReadPayload(ring, offset, 0, out + EVLOG_HEADER_SIZE + binary, text);
  }
  std::memcpy(out, &e, sizeof e);
}

// Finds `id` under the logbook's lock and runs f(state, offset, header,
// damaged); the read codes of a missing or damaged record otherwise. A
// logbook that had to be cleared (damaged set) is flushed whole afterwards.
template <typename F>
uint16_t withRecord(EventLogHandle handle, uint32_t id, F f) {
  EventLogState* s = evlogStateOf(handle);
  if (!s) return 31244;
  RtkEnterCriticalSection(s->cs);
  uint32_t offset = EVLOG_NO_RECORD;
  EventLogRecord r;
  bool damaged = false;
  uint16_t status;
  // An id outside the logbook's range gives 31256 and changes nothing. Only a failed search, or
  // `f` itself, sets damaged; a record that is merely not found or not readable gives 31257
  // without a flush.
  if (!evlogIdInRange(s->ring.control, id))
    status = 31256;
  else if ((status = evlogFindRecord(&s->ring, id, &offset)) != EVLOG_OK)
    damaged = true;
  else
    status = offset != EVLOG_NO_RECORD && evlogReadRecord(&s->ring, offset, &r) ? f(*s, offset, r, damaged) : 31257;
  RtkLeaveCriticalSection(s->cs);
  // Done after the critical section is left, because flushing takes the NV layer's locks.
  if (damaged) evlogFlush(handle, 2);
  return status;
}

uint16_t readSeveral(EventLogState& s, uint32_t offset, EventLogRecord r, uint8_t* buffer, uint32_t size,
                     uint32_t count, uint32_t* bytes, uint32_t* records, uint32_t* required, bool& damaged) {
  EvlogRing* ring = &s.ring;
  // TimeZone is in signed minutes. A zone of -60 becomes 0xFFFFF1F0, and adding that to 32-bit
  // seconds wraps round to one hour less.
  const uint32_t local = static_cast<uint32_t>(int32_t(ring->control->TimeZone) * 60);
  // Nothing fits, so *bytes and *records stay at the 0 that KoLogRead stored. Unlike the check in
  // the loop, this one asks for the required size even when count is 0.
  if (entryLength(r) > size) {
    uint32_t need = 0;
    uint16_t status = evlogRequiredSize(ring, offset, count, &need);
    if (required) *required = need;
    damaged = status != EVLOG_OK;
    return status ? status : 31254;
  }
  uint32_t used = 0, n = 0;
  for (;;) {
    const uint32_t length = entryLength(r);
    // The entry that did not fit counts as remaining. With size 300, count 5 and entries of 100,
    // 120 and 90 bytes, the third would end at 310, so *required covers the last three records.
    // With count 0 it is 0.
    if (used + length > size) {
      uint32_t need = 0;
      uint16_t status = count ? evlogRequiredSize(ring, offset, count - n, &need) : EVLOG_OK;
      if (required) *required = need;
      damaged = status != EVLOG_OK;
      return status ? status : 31254;
    }
    putEntry(ring, offset, r, buffer + used, local);
    used += length;
    *bytes = used;
    *records = ++n;
    // The placeholder has already been delivered and counted here; damaged stays false, as the
    // ring itself is intact.
    if (count == 1 && isEventIdRecord(r)) return EVLOG_ERR_DAMAGED;
    // Tested before the oldest-record check: with ids 5 to 7, reading 3 records from 7 returns 0,
    // while asking for 4 returns 31258 with 3 delivered. A count of 0 does not match n, so the
    // loop runs until the buffer or the records end.
    if (n == count) return 0;
    if (r.RecordId == ring->control->FirstId) return 31258;
    offset = evlogPrevRecord(ring, offset);
    if (offset == EVLOG_NO_RECORD || !evlogReadRecord(ring, offset, &r)) {
      evlogClearCorrupt(ring, "wrong log data (read records)");
      damaged = true;
      return EVLOG_ERR_DAMAGED;
    }
  }
}

// The short form of the record at `offset` into `entry` (`size` bytes).
uint16_t putShort(const EvlogRing* ring, uint32_t offset, const EventLogRecord& r, uint8_t* entry, uint32_t size,
                  RtkRtcTime* time, uint32_t* bytes, uint32_t* required) {
  EventLogV100Entry e = r;
  const uint16_t status = evlogCreateV100Entry(&e, 0);
  // For an event-id record the status is an error and the text counts as empty, so a 92-byte entry
  // with the placeholder header is still delivered along with that status.
  const uint32_t text = status ? 0 : kologTextLength(ring, offset, r);
  // A text of 40 bytes is cut to 32 and then carries no NUL. The longest entry is 88 + 4 + 32 =
  // 124 bytes.
  const uint32_t cut = text < kShortText ? text : kShortText;
  const uint32_t length = EVLOG_HEADER_SIZE + kShortBinary + cut;
  if (length > size) {
    if (required) *required = length;
    return 31254;
  }
  // Zeroing leaves the four binary bytes at 0 when the binary data is not exactly that long.
  std::memset(entry, 0, length);
  std::memcpy(entry, &e, sizeof e);
  if (!status && r.PayloadLength - text == kShortBinary)
    evlogReadPayload(ring, offset, text, entry + EVLOG_HEADER_SIZE, kShortBinary);
  evlogReadPayload(ring, offset, 0, entry + EVLOG_HEADER_SIZE + kShortBinary, cut);
  if (time) kologRtcOfRecord(r.Seconds, r.Nanoseconds, time);
  if (bytes) *bytes = length;
  return status;
}

// The extended read of the record at `offset`: header, text and binary data.
uint16_t putExtended(const EvlogRing* ring, uint32_t offset, const EventLogRecord& r, void* header, RtkRtcTime* time,
                     void* binary, uint32_t binarySize, char* text, uint32_t textSize) {
  EventLogV100Entry e = r;
  uint16_t status = evlogCreateV100Entry(&e, 0);
  std::memcpy(header, &e, sizeof e);
  // Taken from the stored record and not from `e`, and before the early return, so a placeholder
  // header still comes with the record's real time.
  if (time) kologRtcOfRecord(r.Seconds, r.Nanoseconds, time);
  if (status) return status;
  const uint32_t textLength = kologTextLength(ring, offset, r), binaryLength = r.PayloadLength - textLength;
  if (binary && binaryLength) {
    evlogReadPayload(ring, offset, textLength, binary, binaryLength < binarySize ? binaryLength : binarySize);
    if (binaryLength > binarySize) status = 31259;
  }
  if (text && textSize) {
    // textLength includes the NUL. A 10-byte text fits a 10-byte buffer: 9 bytes are copied and
    // the terminator is set at index 9. With 8 bytes, 7 are copied and 31260 follows. A record
    // without text gives an empty string.
    const uint32_t cut = textLength < textSize ? textLength : textSize - 1;
    evlogReadPayload(ring, offset, 0, text, cut);
    text[cut] = '\0';
    if (textLength > textSize && !status) status = 31260;
  }
  // The statuses have a rank: 31259 hides 31260, and 31258 appears only when nothing was cut.
  if (!status && r.RecordId == ring->control->FirstId) status = 31258;
  return status;
}

}  // namespace

uint16_t kologReadShort(uint32_t recordId, uint8_t* entry, uint32_t size, RtkRtcTime* time, uint32_t* bytes,
                        uint32_t* required) {
  if (bytes) *bytes = 0;
  if (!entry) return 31255;
  if (size < EVLOG_HEADER_SIZE) return 31251;
  return withRecord(evlogPredefined(0), recordId,
                    [&](EventLogState& s, uint32_t offset, const EventLogRecord& r, bool&) {
                      return putShort(&s.ring, offset, r, entry, size, time, bytes, required);
                    });
}

extern "C" {

uint16_t KoLogRead(EventLogHandle handleOrIndex, uint32_t recordId, void* buffer, uint32_t size, uint32_t count,
                   uint32_t* bytes, uint32_t* records, uint32_t* required) {
  uint32_t ignoredBytes, ignoredRecords;
  if (!bytes) bytes = &ignoredBytes;
  if (!records) records = &ignoredRecords;
  *bytes = *records = 0;
  if (required) *required = 0;
  if (!buffer) return 31255;
  if (size < EVLOG_HEADER_SIZE) return 31251;
  auto* out = static_cast<uint8_t*>(buffer);
  return withRecord(kologHandle(handleOrIndex), recordId,
                    [&](EventLogState& s, uint32_t offset, EventLogRecord r, bool& damaged) {
                      return readSeveral(s, offset, r, out, size, count, bytes, records, required, damaged);
                    });
}

uint16_t KoLogReadExtContext(EventLogHandle handleOrIndex, uint32_t recordId, uint32_t options, void* header,
                             RtkRtcTime* time, void* binary, uint32_t binarySize, char* text, uint32_t textSize) {
  (void)options;  // no option of this read is known; kept for its callers
  if (!header) return 31255;
  return withRecord(kologHandle(handleOrIndex), recordId,
                    [&](EventLogState& s, uint32_t offset, const EventLogRecord& r, bool&) {
                      return putExtended(&s.ring, offset, r, header, time, binary, binarySize, text, textSize);
                    });
}

uint16_t KoLogReadEntry(uint32_t recordId, void* entry, uint32_t size, RtkRtcTime* time, uint32_t* bytes,
                        uint32_t* records, uint32_t* required) {
  uint32_t length = 0;
  if (required) *required = 0;
  uint16_t status = kologReadShort(recordId, static_cast<uint8_t*>(entry), size, time, &length, required);
  if (bytes) *bytes = length;
  // The length becomes nonzero only when an entry was stored, so a placeholder counts as one
  // record although the status is an error.
  if (records) *records = length ? 1 : 0;
  return status;
}

}  // extern "C"
