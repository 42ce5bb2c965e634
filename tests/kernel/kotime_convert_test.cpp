/*
 * Checks the conversions between 32-bit seconds since 1970, the kernel's calendar time and the
 * C-style calendar record. Fixed dates cover leap years, the ends of the range and refused input,
 * and a seeded random run compares DT2Rtc with kotimeGmTime and then converts back through Rtc2DT.
 * The helpers rtc and toDT build a time from its parts and return the seconds as a value.
 */
#include "kernel/kotime_convert.h"

#include <gtest/gtest.h>

#include <random>

#include "kernel/kotime_zone.h"
#include "support/test_seed.h"

namespace {

RtkRtcTime rtc(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0, uint8_t second = 0) {
  RtkRtcTime t{};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

uint32_t toDT(const RtkRtcTime& t) {
  // The preset differs from every expected result, so a conversion that writes nothing is noticed.
  uint32_t seconds = 12345;
  Rtc2DT(&t, &seconds);
  return seconds;
}

TEST(KotimeConvert, EpochIsThursday) {
  RtkRtcTime t;
  // Preset so that the zeros expected below prove that DT2Rtc clears the fractions of a second.
  t.millisecond = 7;
  t.microsecond = 7;
  DT2Rtc(0, &t);
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.weekday, 4);
  EXPECT_EQ(t.millisecond, 0);
  EXPECT_EQ(t.microsecond, 0);
}

TEST(KotimeConvert, LeapDaysAndSundayZero) {
  RtkRtcTime t{};
  DT2Rtc(951782400, &t);  // 2000-02-29 00:00:00, a Tuesday
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.weekday, 2);
  DT2Rtc(1709424000, &t);  // 2024-03-03, a Sunday
  EXPECT_EQ(t.weekday, 0);
  DT2Rtc(4107542400u, &t);  // 2100-03-01: 2100 is no leap year
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 1);
  // The largest value is 49710 whole days plus 23295 seconds, and 23295 seconds are 6:28:15.
  DT2Rtc(0xFFFFFFFFu, &t);
  EXPECT_EQ(t.year, 2106);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 6);
  EXPECT_EQ(t.minute, 28);
  EXPECT_EQ(t.second, 15);
}

TEST(KotimeConvert, Rtc2DTRangeAndRefusals) {
  // The range ends at 2106-02-07 06:28:15; one second more is refused rather than wrapped round to
  // 0. The other refusals put one field just outside its limits, including February 29 in 2023 and
  // 2100, which are not leap years.
  const struct {
    RtkRtcTime time;
    uint32_t seconds;
  } cases[] = {
      {rtc(1970, 1, 1), 0},
      {rtc(1970, 1, 1, 0, 0, 1), 1},
      {rtc(2000, 2, 29), 951782400},
      {rtc(2100, 3, 1), 4107542400u},
      {rtc(2106, 2, 7, 6, 28, 15), 0xFFFFFFFFu},
      {rtc(2106, 2, 7, 6, 28, 16), KOTIME_DT_INVALID},
      {rtc(2106, 12, 31), KOTIME_DT_INVALID},
      {rtc(2100, 2, 29), KOTIME_DT_INVALID},
      {rtc(1969, 12, 31, 23, 59, 59), KOTIME_DT_INVALID},
      {rtc(2107, 1, 1), KOTIME_DT_INVALID},
      {rtc(2023, 2, 29), KOTIME_DT_INVALID},
      {rtc(2023, 4, 31), KOTIME_DT_INVALID},
      {rtc(2023, 0, 1), KOTIME_DT_INVALID},
      {rtc(2023, 13, 1), KOTIME_DT_INVALID},
      {rtc(2023, 1, 0), KOTIME_DT_INVALID},
      {rtc(2023, 1, 1, 24), KOTIME_DT_INVALID},
      {rtc(2023, 1, 1, 0, 60), KOTIME_DT_INVALID},
      {rtc(2023, 1, 1, 0, 0, 60), KOTIME_DT_INVALID},
  };
  for (const auto& c : cases) {
    // The unary plus promotes the byte-sized fields to int, so they print as numbers and not as
    // characters.
    EXPECT_EQ(toDT(c.time), c.seconds) << c.time.year << "-" << +c.time.month << "-" << +c.time.day << " "
                                       << +c.time.hour << ":" << +c.time.minute << ":" << +c.time.second;
  }
  uint32_t seconds = 0;
  Rtc2DT(nullptr, &seconds);
  EXPECT_EQ(seconds, KOTIME_DT_INVALID);
}

TEST(KotimeConvert, Rtc2DTIgnoresWeekdayAndMilliseconds) {
  RtkRtcTime t = rtc(2024, 3, 3, 10, 20, 30);
  t.weekday = 5;
  t.millisecond = 999;
  t.microsecond = 999;
  // Midnight of that day is 1709424000, and 10:20:30 adds 36000 + 1200 + 30 = 37230.
  EXPECT_EQ(toDT(t), 1709461230u);
}

// Random moments over the whole 32-bit range against the host library's
// UTC breakdown, and back again.
TEST(KotimeConvert, AgreesWithHostUtcAndInverts) {
  std::mt19937 random(testsupport::testSeed(20240229));
  std::uniform_int_distribution<uint32_t> any;
  for (int i = 0; i < 20000; ++i) {
    // The first two rounds pin both ends of the range, which random draws would hardly ever hit.
    uint32_t seconds = i < 2 ? (i == 0 ? 0u : 0xFFFFFFFFu) : any(random);
    RtkRtcTime t{};
    DT2Rtc(seconds, &t);
    KoTm host{};
    ASSERT_EQ(kotimeGmTime(&seconds, &host), 0);
    // The host record counts years from 1900 and months from 0, so both are shifted before
    // comparing.
    ASSERT_EQ(t.year, host.tm_year + 1900) << seconds;
    ASSERT_EQ(t.month, host.tm_mon + 1) << seconds;
    ASSERT_EQ(t.day, host.tm_mday) << seconds;
    ASSERT_EQ(t.weekday, host.tm_wday) << seconds;
    ASSERT_EQ(t.hour, host.tm_hour) << seconds;
    ASSERT_EQ(t.minute, host.tm_min) << seconds;
    ASSERT_EQ(t.second, host.tm_sec) << seconds;
    ASSERT_EQ(toDT(t), seconds);
  }
}

TEST(KotimeConvert, CalendarRecordRoundTrip) {
  RtkRtcTime t = rtc(2024, 3, 3, 10, 20, 30);
  // Sunday may come in as 7 and must turn into 0 in the calendar record.
  t.weekday = 7;
  KoTm tm;
  // Set beforehand to show that the conversion writes 0 here.
  tm.tm_isdst = 1;
  tm.tm_yday = 77;
  kotimeRtcToTm(&t, &tm);
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 2);
  EXPECT_EQ(tm.tm_mday, 3);
  EXPECT_EQ(tm.tm_wday, 0);
  EXPECT_EQ(tm.tm_hour, 10);
  EXPECT_EQ(tm.tm_min, 20);
  EXPECT_EQ(tm.tm_sec, 30);
  EXPECT_EQ(tm.tm_isdst, 0);

  RtkRtcTime back{};
  back.millisecond = 555;
  back.microsecond = 444;
  kotimeTmToRtc(&tm, &back);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 3);
  EXPECT_EQ(back.weekday, 7) << "weekday 0 is Sunday, the kernel's 7";
  EXPECT_EQ(back.hour, 10);
  EXPECT_EQ(back.minute, 20);
  EXPECT_EQ(back.second, 30);
  EXPECT_EQ(back.millisecond, 555) << "not written";
  EXPECT_EQ(back.microsecond, 444) << "not written";

  // Only Sunday is renumbered on the way back; a Wednesday stays 3.
  tm.tm_wday = 3;
  kotimeTmToRtc(&tm, &back);
  EXPECT_EQ(back.weekday, 3);
}

}  // namespace
