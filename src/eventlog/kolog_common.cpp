// Legacy severities, targets, attribute refusals and time records.
#include <cstring>

#include "eventlog/kolog_int.h"
#include "kernel/kotime_convert.h"
#include "kernel/kotime_zone.h"
#include "kernel/rtk_lock.h"

uint32_t kologSeverity(uint32_t legacyType) {
  return legacyType == 1 || legacyType == 2 || legacyType == 4 ? legacyType : 3;
}

EventLogHandle kologHandle(EventLogHandle handleOrIndex) {
  EventLogHandle h = handleOrIndex < EVLOG_PREDEFINED_COUNT ? evlogPredefined(handleOrIndex) : handleOrIndex;
  return evlogStateOf(h) ? h : 0;
}

uint16_t kologCheck(EventLogHandle handleOrIndex, uint16_t bit) {
  EventLogState* s = evlogStateOf(kologHandle(handleOrIndex));
  if (!s) return 31244;
  RtkEnterCriticalSection(s->cs);
  const uint16_t attributes = s->ring.control->Attributes;
  RtkLeaveCriticalSection(s->cs);
  return attributes & bit ? KOLOG_REFUSED : 0;
}

void kologRtcOfRecord(uint32_t seconds, uint32_t nanoseconds, RtkRtcTime* time) {
  KoTm tm{};
  std::memset(time, 0, sizeof *time);
  if (kotimeLocalTime(&seconds, &tm) != 0) return;
  kotimeTmToRtc(&tm, time);
  time->millisecond = static_cast<uint16_t>(nanoseconds / 1000000u);
  time->microsecond = static_cast<uint16_t>(nanoseconds / 1000u % 1000u);
}

bool kologSecondsOfRtc(const RtkRtcTime* time, uint32_t* seconds, uint32_t* nanoseconds) {
  // The host's mktime would roll a day 32 into the next month: a clock
  // record from a caller is refused instead of moved.
  if (time->month < 1 || time->month > 12 || time->day < 1 || time->day > 31 || time->hour > 23 ||
      time->minute > 59 || time->second > 59 || time->millisecond > 999 || time->microsecond > 999)
    return false;
  KoTm tm{};
  kotimeRtcToTm(time, &tm);
  tm.tm_isdst = -1;  // whether daylight saving was in force is the host rules' answer
  if (kotimeMkTime(&tm, seconds) != 0) return false;
  *nanoseconds = time->millisecond * 1000000u + time->microsecond * 1000u;
  return true;
}

uint32_t kologTextLength(const EvlogRing* ring, uint32_t offset, const EventLogRecord& header) {
  const uint32_t kind = (header.Flags >> EVLOG_FLAG_KIND_SHIFT) & 0xFF;
  return kind == EVLOG_KIND_TEXT || kind == EVLOG_KIND_TEXT_BINARY ? evlogTextLength(ring, offset) : 0;
}
