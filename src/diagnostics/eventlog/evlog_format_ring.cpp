/*
 * Binds, checks and clears a ring and reads single records out of it. copyOut and copyIn split a
 * transfer at the ring end, and the readers compute wrapped positions with ringAdd.
 * evlogReadRecord decides whether an offset holds a complete record; evlogReadPayload and
 * evlogTextLength wait for its verdict before touching the payload, so their lengths stay within
 * the ring.
 */
#include <cstring>

#include "diagnostics/eventlog/evlog_format_int.h"

namespace evlog {

// With size 4096, position 4090 and length 10, six bytes come from the end and four from the
// start; without a wrap the second copy has length 0.
void copyOut(const EvlogRing* ring, uint32_t position, void* destination, uint32_t length) {
  if (length == 0) return;
  const uint32_t first = length < ring->size - position ? length : ring->size - position;
  std::memcpy(destination, ring->data + position, first);
  std::memcpy(static_cast<uint8_t*>(destination) + first, ring->data, length - first);
}

void copyIn(EvlogRing* ring, uint32_t position, const void* source, uint32_t length) {
  // An absent text or binary part may come as a null pointer with length 0, which must not reach
  // memcpy.
  if (length == 0) return;
  const uint32_t first = length < ring->size - position ? length : ring->size - position;
  std::memcpy(ring->data + position, source, first);
  std::memcpy(ring->data, static_cast<const uint8_t*>(source) + first, length - first);
}

}  // namespace evlog

using namespace evlog;

extern "C" void evlogRingBind(EvlogRing* ring, EventLogControl* control, void* data, uint32_t size) {
  ring->control = control;
  ring->data = static_cast<uint8_t*>(data);
  ring->size = size;
  ring->cached = EVLOG_NO_RECORD;
}

extern "C" void evlogControlInit(EventLogControl* control, uint32_t size, int16_t timeZone,
                                 int16_t daylightSaving) {
  std::memset(control, 0, sizeof *control);
  control->DataSize = size;
  control->Version = EVLOG_VERSION;
  control->TimeZone = timeZone;
  control->DaylightSaving = daylightSaving;
}

extern "C" uint16_t evlogCheckControl(const EvlogRing* ring) {
  if (!ring || !ring->control || !ring->data) return EVLOG_ERR_BAD_ARGUMENT;
  const EventLogControl* c = ring->control;
  // The size test comes before the subtractions below, which would wrap around for a ring smaller
  // than a header.
  const bool sound = c->DataSize == ring->size && ring->size >= EVLOG_MIN_RING_SIZE &&
                     c->LastOffset < ring->size && c->WriteOffset < ring->size && c->FirstOffset < ring->size &&
                     c->LastOffset <= ring->size - EVLOG_HEADER_SIZE &&
                     c->FirstOffset <= ring->size - EVLOG_HEADER_SIZE && c->EndGap < EVLOG_HEADER_SIZE &&
                     (c->FirstId == 0) == (c->LastId == 0);
  return sound ? EVLOG_OK : EVLOG_ERR_DAMAGED;
}

extern "C" void evlogClearData(EvlogRing* ring) {
  std::memset(ring->data, 0, ring->size);
  EventLogControl* c = ring->control;
  c->Wrapped = c->LastId = c->LastOffset = c->WriteOffset = 0;
  c->FirstId = c->FirstOffset = c->EndGap = 0;
  ring->cached = EVLOG_NO_RECORD;
}

extern "C" int evlogReadRecord(const EvlogRing* ring, uint32_t offset, EventLogRecord* out) {
  // A header never wraps, so an offset in the last 87 bytes cannot hold a record.
  if (offset >= ring->size || ring->size - offset < EVLOG_HEADER_SIZE) return 0;
  EventLogRecord header;
  std::memcpy(&header, ring->data + offset, sizeof header);
  const uint32_t total = header.TotalLength;
  // The minimum of 92 is tested before it is subtracted; a total of 150 demands a payload length
  // of 58.
  if (header.Magic != EVLOG_RECORD_MAGIC || total < EVLOG_MIN_RECORD || total > ring->size ||
      header.PayloadLength != total - EVLOG_MIN_RECORD)
    return 0;
  uint32_t endMark;
  // The mark itself may be split by the ring end, hence copyOut instead of a plain read.
  copyOut(ring, ringAdd(ring->size, offset, total - EVLOG_END_MARK_SIZE), &endMark, sizeof endMark);
  if (endMark != EVLOG_END_MARK) return 0;
  if (out) *out = header;
  return 1;
}

extern "C" uint32_t evlogReadPayload(const EvlogRing* ring, uint32_t offset, uint32_t skip, void* buffer,
                                     uint32_t size) {
  EventLogRecord header;
  if (!evlogReadRecord(ring, offset, &header) || skip >= header.PayloadLength) return 0;
  const uint32_t length = header.PayloadLength - skip < size ? header.PayloadLength - skip : size;
  copyOut(ring, ringAdd(ring->size, offset, EVLOG_HEADER_SIZE + skip), buffer, length);
  return length;
}

extern "C" uint32_t evlogTextLength(const EvlogRing* ring, uint32_t offset) {
  EventLogRecord header;
  if (!evlogReadRecord(ring, offset, &header)) return 0;
  uint32_t position = ringAdd(ring->size, offset, EVLOG_HEADER_SIZE);
  for (uint32_t n = 1; n <= header.PayloadLength; ++n) {
    // n counts the NUL too, so the text "AB" gives 3.
    if (ring->data[position] == 0) return n;
    position = ringAdd(ring->size, position, 1);
  }
  return 0;
}
