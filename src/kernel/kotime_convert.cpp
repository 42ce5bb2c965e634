/*
 * Converts between seconds since 1970, RTC time and a calendar structure whose months count from 0
 * and years from 1900. DT2Rtc walks years and months, while its inverse Rtc2DT computes the days
 * by formula and rejects fields out of range. The two calendar functions only shift fields and
 * check no ranges.
 */
#include "kernel/kotime_convert.h"

namespace {

constexpr uint32_t kSecPerDay = 86400;
constexpr uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Within 1970-2106 this is "divisible by 4 except 2100".
bool isLeap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table and must be 1 to 12; Rtc2DT tests that before it calls this.
uint32_t monthLength(uint32_t month, bool leap) {
  return month == 2 && leap ? 29 : kMonthDays[month - 1];
}

}  // namespace

void DT2Rtc(uint32_t seconds, RtkRtcTime* time) {
  if (!time) return;
  uint32_t days = seconds / kSecPerDay;
  uint32_t inDay = seconds % kSecPerDay;
  time->weekday = static_cast<uint8_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
  // Whole years, then whole months, come off the day count. 951782400 seconds are 11016 days; the
  // years before 2000 leave 59, January leaves 28, fewer than February's 29, so the date is 29
  // February 2000.
  uint32_t year = 1970;
  while (days >= (isLeap(year) ? 366u : 365u)) days -= isLeap(year++) ? 366 : 365;
  const bool leap = isLeap(year);
  uint32_t month = 1;
  while (days >= monthLength(month, leap)) days -= monthLength(month++, leap);
  time->year = static_cast<uint16_t>(year);
  time->month = static_cast<uint8_t>(month);
  time->day = static_cast<uint8_t>(days + 1);
  time->hour = static_cast<uint8_t>(inDay / 3600);
  time->minute = static_cast<uint8_t>(inDay / 60 % 60);
  time->second = static_cast<uint8_t>(inDay % 60);
  time->millisecond = 0;
  time->microsecond = 0;
}

void Rtc2DT(const RtkRtcTime* time, uint32_t* seconds) {
  if (!seconds) return;
  *seconds = KOTIME_DT_INVALID;
  if (!time) return;
  const uint32_t year = time->year;
  const bool leap = isLeap(year);
  if (year < 1970 || year > 2106 || time->month < 1 || time->month > 12 || time->day < 1 ||
      time->day > monthLength(time->month, leap) || time->hour > 23 || time->minute >= 60 ||
      time->second >= 60) {
    return;
  }
  // Counts four-year blocks of 1461 days. For 1970, 492 * 1461 - 718812 is 0, the remainder 2 adds
  // 2 * 365 + 1 = 731, and the 731 taken off below brings it to 0. The extra 1 is the leap day of
  // the block's first year.
  int64_t days = static_cast<int64_t>(year / 4) * 1461 - 718812;
  if (year % 4 != 0) days += (year % 4) * 365 + 1;
  // The blocks count a leap day in 2100, which has none.
  if (year > 2100) days -= 1;
  days -= 731;
  for (uint32_t m = 1; m < time->month; ++m) days += monthLength(m, leap);
  days += time->day;
  // The sum needs 64 bits: 2106 passes the year test, but 32 bits of seconds run out on 7 February
  // of that year.
  int64_t total = (days - 1) * kSecPerDay + time->hour * 3600 + time->minute * 60 + time->second;
  if (total > static_cast<int64_t>(KOTIME_DT_INVALID)) return;
  *seconds = static_cast<uint32_t>(total);
}

void kotimeRtcToTm(const RtkRtcTime* time, KoTm* calendar) {
  if (!time || !calendar) return;
  *calendar = KoTm{};
  calendar->tm_sec = time->second;
  calendar->tm_min = time->minute;
  calendar->tm_hour = time->hour;
  calendar->tm_mday = time->day;
  calendar->tm_mon = time->month - 1;
  calendar->tm_year = time->year - 1900;
  // Sunday may arrive as 7 or as the 0 that DT2Rtc writes; both become 0.
  calendar->tm_wday = time->weekday == 7 ? 0 : time->weekday;
}

void kotimeTmToRtc(const KoTm* calendar, RtkRtcTime* time) {
  if (!calendar || !time) return;
  // Year 124 and month 0 become 2024 and 1. Fields below a second keep what the caller had in
  // them.
  time->year = static_cast<uint16_t>(calendar->tm_year + 1900);
  time->month = static_cast<uint8_t>(calendar->tm_mon + 1);
  time->day = static_cast<uint8_t>(calendar->tm_mday);
  time->weekday = static_cast<uint8_t>(calendar->tm_wday == 0 ? 7 : calendar->tm_wday);
  time->hour = static_cast<uint8_t>(calendar->tm_hour);
  time->minute = static_cast<uint8_t>(calendar->tm_min);
  time->second = static_cast<uint8_t>(calendar->tm_sec);
}
