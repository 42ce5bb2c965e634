// The legacy writers and the 48-byte legacy error record.
//
// Legacy error record (ER_read), 48 bytes:
//   offset size meaning
//   0      2    error number, big-endian (the record's Code)
//   2      4    information word, big-endian (the record's 4 binary bytes)
//   6      4    first four characters of the TaskName
//   10     5    time as packed date and time (DSV_rtk2pack)
//   15     1    legacy type 0-3
//   16     32   first 32 characters of the text
#include <cstdio>
#include <cstring>

#include "eventlog/eventlog.h"
#include "eventlog/evlog_ports.h"
#include "eventlog/evlog_state.h"
#include "kernel/base/kodsv.h"
#include "kernel/kotime_convert.h"
#include "kernel/kotime_zone.h"
#include "kernel/rtk_lock.h"

namespace {

uint32_t severityOf(uint32_t legacyType) { return legacyType == 1 || legacyType == 2 || legacyType == 4 ? legacyType : 3; }

}  // namespace

void evlogErWrite(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text) {
  static const struct { uint32_t severity, marks; } kByType[] = {
      {3, 0xC0000000u}, {3, 0x80000000u}, {2, 0x80000000u}, {1, 0xA0000000u}};
  uint32_t severity = type < 4 ? kByType[type].severity : 1;
  uint32_t marks = type < 4 ? kByType[type].marks : 0x80000000u;
  char line[300];
  char tagText[5] = {};
  for (int i = 0; i < 4; ++i) tagText[i] = static_cast<char>(tag >> (24 - 8 * i));
  if (tag && text)
    std::snprintf(line, sizeof line, "%s:%s", tagText, text);
  else
    std::snprintf(line, sizeof line, "%s", tag ? tagText : (text ? text : ""));
  evlogWrite(0, severity, errorNumber, 0x100 | marks, nullptr, nullptr, nullptr, &info, 4, line, 0, 0, 0,
             nullptr);
}

extern "C" {

uint16_t KoLogWrite(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const void* binary,
                    uint32_t binaryLength, const char* text) {
  return evlogWrite(handleOrIndex, severityOf(legacyType), code, 0x100, nullptr, nullptr, nullptr, binary,
                    binaryLength, text, 0, 0, 0, nullptr);
}

uint16_t ER_read(uint32_t index, const uint8_t** record) {
  static uint8_t out[48];
  std::memset(out, 0, sizeof out);
  if (record) *record = out;
  if (index > 80) return 3062;
  EventLogState* s = evlogStateOf(evlogPredefined(0));
  if (!s) return 3062;
  RtkEnterCriticalSection(s->cs);
  uint32_t last = s->ring.control->LastId;
  uint32_t id = last - index;
  if (index >= last) id = last - index - 1;  // id 0 is never used
  uint32_t offset = EVLOG_NO_RECORD;
  EventLogRecord r{};
  bool found = evlogIdInRange(s->ring.control, id) && evlogFindRecord(&s->ring, id, &offset) == EVLOG_OK &&
               offset != EVLOG_NO_RECORD && evlogReadRecord(&s->ring, offset, &r);
  uint32_t textLength = found ? evlogTextLength(&s->ring, offset) : 0;
  char text[33] = {};
  uint32_t info = 0;
  if (found) {
    evlogReadPayload(&s->ring, offset, 0, text, textLength < 32 ? textLength : 32);
    if (r.PayloadLength - textLength == 4) evlogReadPayload(&s->ring, offset, textLength, &info, 4);
  }
  RtkLeaveCriticalSection(s->cs);
  if (!found) return 0;
  if (r.Flags & EVLOG_FLAG_EVENT_ID) return 3062;
  out[0] = static_cast<uint8_t>(r.Code >> 8);
  out[1] = static_cast<uint8_t>(r.Code);
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<uint8_t>(info >> (24 - 8 * i));
  std::memcpy(out + 6, r.TaskName, 4);
  KoTm tm{};
  RtkRtcTime rtc{};
  kotimeLocalTime(&r.Seconds, &tm);
  kotimeTmToRtc(&tm, &rtc);
  rtc.millisecond = static_cast<uint16_t>(r.Nanoseconds / 1000000);
  DSV_rtk2pack(&rtc, out + 10);
  uint32_t type;
  switch (r.Severity) {
    case 3: type = (r.Flags & 0x40000000u) ? 0 : 1; break;
    case 2: type = 2; break;
    case 1: type = (r.Flags & 0x20000000u) ? 3 : 2; break;
    default: type = 3;
  }
  out[15] = static_cast<uint8_t>(type);
  std::memcpy(out + 16, text, 32);
  return 0;
}

}  // extern "C"
