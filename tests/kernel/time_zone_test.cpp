// Local time, zone offsets and the kernel clock in real zones, each checked
// against the host's `date` program under the same TZ.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/kotime_zone.h"
#include "kernel/rtk_time.h"
#include "support/time_record.h"
#include "support/tz_oracle.h"

namespace {

using testsupport::dateOracle;
using testsupport::ScopedTimeZone;

// The looping tests walk either moments or localTimes, so a value added to one list reaches
// several tests at once.
struct ZoneCase {
  const char* zone;
  // Moments (UTC seconds) around the zone's 2024 transitions and beyond 2038.
  std::vector<uint32_t> moments;
  // Local wall times that exist exactly once in the zone.
  std::vector<const char*> localTimes;
};

// Names the case by its zone in test listings (not by its bytes).
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.zone; }

const std::vector<ZoneCase>& zoneCases() {
  // Moments come in pairs one second apart around a clock change: in Berlin 1711846799 is 01:59:59
  // local and 1711846800 is 03:00:00, since 02:00 is skipped. The local times avoid both the
  // skipped and the repeated hour, where a wall time has no UTC moment or two of them. The value
  // 2158963200 lies above 2^31 and 0xFFFFFFFF is the largest 32-bit moment, so signed 32-bit
  // arithmetic would show up as a mismatch.
  static const std::vector<ZoneCase> cases = {
      {"Europe/Berlin",
       {1711846799, 1711846800, 1729990799, 1729990800, 1719835200, 1705320000, 2158963200u},
       {"2024-03-31 01:59:59", "2024-03-31 03:00:00", "2024-10-27 01:59:59", "2024-10-27 03:00:00",
        "2024-07-01 12:00:00", "2038-06-01 00:00:00"}},
      {"America/New_York",
       {1710053999, 1710054000, 1730613599, 1730613600, 1719835200, 1705320000},
       {"2024-03-10 01:59:59", "2024-03-10 03:00:00", "2024-11-03 00:59:59", "2024-11-03 02:00:00",
        "2024-01-15 12:00:00"}},
      {"Australia/Sydney",
       {1712419199, 1712419200, 1728143999, 1728144000, 1719835200, 1705320000},
       {"2024-04-07 01:59:59", "2024-04-07 03:00:00", "2024-10-06 01:59:59", "2024-10-06 03:00:00",
        "2024-07-01 12:00:00"}},
      {"UTC", {0, 951782400, 1719835200, 0xFFFFFFFFu}, {"1970-01-01 00:00:00", "2024-02-29 12:00:00"}},
  };
  return cases;
}

class TimeZone : public ::testing::TestWithParam<ZoneCase> {
 protected:
  // A skip here returns from SetUp and keeps the test body from running. zone_ is optional so that
  // the zone is switched only after both checks have passed; it is then undone when the fixture is
  // destroyed.
  void SetUp() override {
    if (!testsupport::zoneInstalled(GetParam().zone)) GTEST_SKIP() << "zone rules missing (install tzdata)";
    if (!dateOracle("UTC", "-d @0 +%s")) GTEST_SKIP() << "no GNU date to compare against";
    zone_.emplace(GetParam().zone);
  }
  // A failed `date` run is recorded but does not stop the test; the empty string returned then
  // fails the comparison or the size check in the caller.
  std::string oracle(const std::string& arguments) {
    auto out = dateOracle(GetParam().zone, arguments);
    EXPECT_TRUE(out) << "date " << arguments;
    return out.value_or("");
  }
  std::optional<ScopedTimeZone> zone_;
};

TEST_P(TimeZone, LocalBreakdownMatchesDate) {
  for (uint32_t moment : GetParam().moments) {
    KoTm tm{};
    ASSERT_EQ(kotimeLocalTime(&moment, &tm), 0);
    char mine[64];
    // The record counts years from 1900 and months and days of the year from 0, while `date`
    // prints them from 1. For 1719835200 in Berlin both sides read "2024 07 01 14 00 00 1 183",
    // with tm_yday being 182.
    std::snprintf(mine, sizeof mine, "%04d %02d %02d %02d %02d %02d %d %03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday, tm.tm_yday + 1);
    EXPECT_EQ(mine, oracle("-d @" + std::to_string(moment) + " '+%Y %m %d %H %M %S %w %j'")) << moment;
  }
}

TEST_P(TimeZone, OffsetAtMatchesDate) {
  for (uint32_t moment : GetParam().moments) {
    std::string z = oracle("-d @" + std::to_string(moment) + " +%z");  // "+0100"
    // The size check must come first, because substr and stoi would throw on an empty answer.
    ASSERT_EQ(z.size(), 5u);
    // The sign applies to hours and minutes together, so it is multiplied in last: "-0500" gives
    // (5 * 3600 + 0) * -1 = -18000 seconds.
    int32_t expected = (std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60) * (z[0] == '-' ? -1 : 1);
    EXPECT_EQ(localtimeOffsetAt(moment), expected) << moment;
  }
}

TEST_P(TimeZone, OffsetNowMatchesDate) {
  // No moment is passed, so `date` and the code under test each read the present clock; they agree
  // as long as no zone change falls between the two readings.
  std::string z = oracle("+%z");
  ASSERT_EQ(z.size(), 5u);
  int32_t expected = (std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60) * (z[0] == '-' ? -1 : 1);
  EXPECT_EQ(localtimeOffsetNow(), expected);
  // GetTimeOffset counts in minutes: an offset of 7200 seconds must come back as 120.
  EXPECT_EQ(GetTimeOffset(), expected / 60);
}

TEST_P(TimeZone, MkTimeMatchesDate) {
  for (const char* local : GetParam().localTimes) {
    KoTm tm{};
    ASSERT_EQ(std::sscanf(local, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                          &tm.tm_sec),
              6);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // By the mktime convention -1 leaves it to the zone rules to decide whether daylight saving
    // applies; 0 or 1 would assert an answer that is wrong for part of the list.
    tm.tm_isdst = -1;
    // The standard mktime normalises its argument in place, so a copy is kept to show that this
    // one leaves the hour as it was passed.
    const KoTm before = tm;
    uint32_t seconds = 0;
    ASSERT_EQ(kotimeMkTime(&tm, &seconds), 0) << local;
    EXPECT_EQ(std::to_string(seconds), oracle(std::string("-d '") + local + "' +%s")) << local;
    EXPECT_EQ(tm.tm_hour, before.tm_hour) << "the caller's record is left alone";
  }
}

TEST_P(TimeZone, MkTimeUtcInvertsGmTime) {
  for (uint32_t moment : GetParam().moments) {
    KoTm tm{};
    ASSERT_EQ(kotimeGmTime(&moment, &tm), 0);
    // A false daylight flag is planted on purpose: the result must not shift by an hour, and the
    // call must set the flag back to 0.
    tm.tm_isdst = 1;
    uint32_t seconds = 0;
    ASSERT_EQ(kotimeMkTimeUtc(&tm, &seconds), 0) << moment;
    EXPECT_EQ(seconds, moment);
    EXPECT_EQ(tm.tm_isdst, 0);
  }
}

TEST_P(TimeZone, KernelClockReadsLocalTimeLikeDate) {
  testsupport::ScopedTimeRecord record;
  for (uint32_t moment : GetParam().moments) {
    // The 321 milliseconds have no counterpart in the `date` output, so they are checked
    // separately at the end of the loop.
    record.setUnixTime(moment, 321);
    RtkRtcTime t{};
    ASSERT_EQ(RtkGetRealTimeClock(&t), RTK_OK);
    char mine[64];
    std::snprintf(mine, sizeof mine, "%04u %02u %02u %02u %02u %02u %u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.weekday);
    // %u: 1 Monday ... 7 Sunday, the kernel clock's own numbering.
    EXPECT_EQ(mine, oracle("-d @" + std::to_string(moment) + " '+%Y %m %d %H %M %S %u'")) << moment;
    EXPECT_EQ(t.millisecond, 321);
  }
}

TEST_P(TimeZone, KernelClockSetTakesLocalTime) {
  testsupport::ScopedTimeRecord record;
  for (const char* local : GetParam().localTimes) {
    unsigned year, month, day, hour, minute, second;
    ASSERT_EQ(std::sscanf(local, "%u-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute, &second), 6);
    // Zeroing the record leaves weekday and millisecond at 0; setting the clock succeeds without a
    // matching weekday.
    RtkRtcTime t{};
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(day);
    t.hour = static_cast<uint8_t>(hour);
    t.minute = static_cast<uint8_t>(minute);
    t.second = static_cast<uint8_t>(second);
    ASSERT_EQ(RtkSetRealTimeClockEx(&t, 1), RTK_OK) << local;
    // `date` turns the wall time into UTC seconds, which are converted to the clock's own unit.
    // The stored clock must therefore hold UTC although the caller passed local time.
    int64_t expected = std::stoll(oracle(std::string("-d '") + local + "' +%s"));
    EXPECT_EQ(record.clock(), testsupport::ScopedTimeRecord::fileTimeOf(expected)) << local;
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeZone, ::testing::ValuesIn(zoneCases()),
                         [](const ::testing::TestParamInfo<ZoneCase>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "America/New_York" becomes "America_New_York".
                           std::string name = info.param.zone;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

// A zone given as a rule string, one hour east of UTC and without daylight
// saving, needs no rules file.
TEST(TimeZoneFixed, OneHourEastWithoutDst) {
  // In a POSIX rule string the number is what must be added to local time to reach UTC, so east of
  // Greenwich is negative.
  ScopedTimeZone zone("WAT-1");
  EXPECT_EQ(localtimeOffsetNow(), 3600);
  EXPECT_EQ(GetTimeOffset(), 60);
  EXPECT_EQ(localtimeOffsetAt(1719835200), 3600);
  KoTm tm{};
  uint32_t moment = 1719835200;
  ASSERT_EQ(kotimeGmTime(&moment, &tm), 0);
  uint32_t seconds = 0;
  ASSERT_EQ(kotimeMkTimeUtc(&tm, &seconds), 0);
  EXPECT_EQ(seconds, moment);
}

// Times that do not fit an unsigned 32-bit count fail with -1: here -3600 seconds at the lower
// end, and 2107 at the upper, since the count runs out in February 2106. The starting value 7
// proves that a failure leaves the output alone.
TEST(TimeZoneFixed, ResultsOutsideThe32BitRangeAreRefused) {
  ScopedTimeZone zone("WAT-1");
  KoTm tm{};
  tm.tm_year = 70;
  tm.tm_mday = 1;  // 1970-01-01 00:00 local is 1969-12-31 23:00 UTC
  uint32_t seconds = 7;
  EXPECT_EQ(kotimeMkTime(&tm, &seconds), -1);
  tm.tm_year = 207;  // 2107
  EXPECT_EQ(kotimeMkTime(&tm, &seconds), -1);
  EXPECT_EQ(seconds, 7u);
  EXPECT_EQ(kotimeMkTime(nullptr, &seconds), -1);
  EXPECT_EQ(kotimeLocalTime(nullptr, &tm), -1);
  EXPECT_EQ(kotimeGmTime(&seconds, nullptr), -1);
}

}  // namespace
