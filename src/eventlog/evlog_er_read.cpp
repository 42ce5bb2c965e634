// The 48-byte legacy error records of ER_read and ER_read2 (layout in kolog.h).
#include <cstring>

#include "eventlog/kolog.h"
#include "eventlog/kolog_int.h"
#include "kernel/base/kodsv.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kMaxIndex = 80;
constexpr uint32_t kNotAvailable = 3062;
constexpr uint32_t kMarkError = 0x40000000u;
constexpr uint32_t kMarkInfo = 0x20000000u;

uint8_t legacyTypeOf(const EventLogRecord& r) {
  switch (r.Severity) {
    case 3: return (r.Flags & kMarkError) ? 0 : 1;
    case 2: return 2;
    case 1: return (r.Flags & kMarkInfo) ? 3 : 2;
    default: return 3;
  }
}

// The buffer is zeroed and the caller's pointer set before any check. An index above 80 or an
// event-id record answers 3062; a missing logbook or another read failure answers 0 with an
// all-zero record.
uint16_t readInto(uint32_t index, uint8_t* out, const uint8_t** record) {
  std::memset(out, 0, ER_RECORD_SIZE);
  if (record) *record = out;
  if (index > kMaxIndex) return kNotAvailable;
  EventLogState* s = evlogStateOf(evlogPredefined(0));
  if (!s) return 0;
  RtkEnterCriticalSection(s->cs);
  const uint32_t last = s->ring.control->LastId;
  RtkLeaveCriticalSection(s->cs);
  // Counts back from the newest id in unsigned arithmetic. With last = 5, index 4 gives id 1;
  // index 5 gives 0, which the next step turns into 0xFFFFFFFF.
  uint32_t id = last - index;
  if (index >= last) --id;  // id 0 is never used
  uint8_t entry[KOLOG_V100_SHORT_MAX];
  RtkRtcTime time{};
  uint32_t length = 0;
  const uint16_t status = kologReadShort(id, entry, sizeof entry, &time, &length, nullptr);
  if (status == EVLOG_ERR_DAMAGED) return kNotAvailable;  // an event-id record
  if (status) return 0;
  EventLogRecord r;
  std::memcpy(&r, entry, sizeof r);
  uint32_t info;
  std::memcpy(&info, entry + EVLOG_HEADER_SIZE, sizeof info);
  out[0] = static_cast<uint8_t>(r.Code >> 8);
  out[1] = static_cast<uint8_t>(r.Code);
  // High byte first: 0x11223344 is stored as 11 22 33 44.
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<uint8_t>(info >> (24 - 8 * i));
  std::memcpy(out + 6, r.TaskName, 4);
  DSV_rtk2pack(&time, out + 10);
  out[15] = legacyTypeOf(r);
  std::memcpy(out + 16, entry + EVLOG_HEADER_SIZE + 4, length - EVLOG_HEADER_SIZE - 4);
  return 0;
}

}  // namespace

extern "C" {

// The static buffer keeps the record until the next call of this function; ER_read2 has its own,
// so the two do not overwrite each other.
uint16_t ER_read(uint32_t index, const uint8_t** record) {
  static uint8_t out[ER_RECORD_SIZE];
  return readInto(index, out, record);
}

uint16_t ER_read2(uint32_t index, const uint8_t** record) {
  static uint8_t out[ER_RECORD_SIZE];
  return readInto(index, out, record);
}

}  // extern "C"
