/*
 * Exercises the kernel's microsecond counter, real-time clock and host timing calls against a time
 * record that the tests fill in by hand. The fixture sets up a fresh record and the UTC zone, and
 * routes error entries into `g_entries` through a write hook. A clock or counter test puts known
 * values into the record, calls the kernel function, then compares the result, the record and
 * sometimes the captured entries. Two tests detach the record with `RtkSetTimeShared(nullptr)` to
 * check what happens without one; they rely on the next fixture to set up its own.
 */
#include "kernel/rtk_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "kernel/er_write.h"
#include "support/time_record.h"
#include "support/tz_oracle.h"

namespace {

using testsupport::ScopedTimeRecord;

struct Entry {
  uint32_t number;
  uint32_t type;
  std::string text;
};
// At file scope because the hook is a plain function with no context argument through which it
// could reach the fixture.
std::vector<Entry> g_entries;

// Null text is stored as an empty string, since building a `std::string` from a null pointer is
// undefined.
void captureEntry(uint32_t number, uint32_t, uint32_t type, uint32_t, const char* text) {
  g_entries.push_back({number, type, text ? text : ""});
}

class KernelTime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_entries.clear();
    // The earlier hook is kept so that `TearDown` can put it back; otherwise later code in the
    // process would still write into `g_entries`.
    previousHook_ = ER_setWriteHook(captureEntry);
  }
  void TearDown() override { ER_setWriteHook(previousHook_); }

  ScopedTimeRecord record_;
  testsupport::ScopedTimeZone utc_{"UTC"};
  ErWriteHook previousHook_ = nullptr;
};

// Does no range check, so the tests can build impossible dates with it. Weekday and microsecond
// stay zero from the value-initialisation.
RtkRtcTime rtc(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 12, uint8_t minute = 0, uint8_t second = 0,
               uint16_t millisecond = 0) {
  RtkRtcTime t{};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  return t;
}

// The budget is one tick: from start 5000 with tick 1000, reads return 5001 up to 6000, and
// further reads repeat 6000 until the start moves.
TEST_F(KernelTime, UsecCounterStepsWithinTickThenRepeats) {
  record_->tickUsec = 1000;
  record_->tickStartUsec = 5000;
  record_->usecCounter = 5000;
  for (uint32_t i = 1; i <= 1000; ++i) ASSERT_EQ(RtkReadUsecCounter(), 5000 + i) << "read " << i;
  EXPECT_EQ(RtkReadUsecCounter(), 6000u);
  EXPECT_EQ(RtkReadUsecCounter(), 6000u);

  // The next scheduler pass opens a fresh budget.
  record_->usecTotal = 6000;
  // Moving the start to 6000 raises the ceiling to 7000, so the counter that stood still at 6000
  // can step again.
  record_->tickStartUsec = 6000;
  record_->usecCounter = 6000;
  EXPECT_EQ(RtkReadUsecCounter(), 6001u);
}

TEST_F(KernelTime, UsecCounterStepsAcrossTheWrap) {
  record_->tickUsec = 1000;
  // The counter is 255 steps into its budget of 1000. The ceiling itself wraps to 0x2E8, so
  // comparing raw values would call the budget spent; only the unsigned difference, which goes
  // from 255 to 256 across the wrap, gives the right answer.
  record_->tickStartUsec = 0xFFFFFF00u;
  record_->usecCounter = 0xFFFFFFFFu;
  EXPECT_EQ(RtkReadUsecCounter(), 0u);
  EXPECT_EQ(RtkReadUsecCounter(), 1u);
}

TEST_F(KernelTime, UsecCounterRestsWithoutTickOrRecord) {
  record_->usecCounter = 77;
  EXPECT_EQ(RtkReadUsecCounter(), 77u) << "a fresh record has tick 0: no budget";
  // With no record attached, both readers return 0 instead of the 77 seen a moment before.
  RtkSetTimeShared(nullptr);
  EXPECT_EQ(RtkReadUsecCounter(), 0u);
  EXPECT_EQ(RtkGetSystemTick(), 0u);
}

TEST_F(KernelTime, UsecCounterFromManyThreadsGivesEachValueOnce) {
  constexpr uint32_t kThreads = 8, kReads = 20000;
  // The budget is 160010 for 160000 reads, so no read reaches the ceiling, where repeated values
  // would be correct and would spoil the uniqueness check.
  record_->tickUsec = kThreads * kReads + 10;
  record_->tickStartUsec = 100;
  record_->usecCounter = 100;
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  // `seen` has its full size before the threads start and each thread touches just its own
  // element, so the vectors need no lock.
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      seen[t].reserve(kReads);
      for (uint32_t i = 0; i < kReads; ++i) seen[t].push_back(RtkReadUsecCounter());
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<uint32_t> all;
  for (auto& values : seen) {
    // Sorted and without equal neighbours means strictly rising within one reader.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()) &&
                std::adjacent_find(values.begin(), values.end()) == values.end())
        << "one reader saw the counter stand still or go back";
    all.insert(all.end(), values.begin(), values.end());
  }
  // Sorting brings duplicates from different readers side by side. With 160000 distinct values, a
  // first of 101 and a last of 160100 also prove that no value was skipped.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two readers got one value";
  EXPECT_EQ(all.front(), 101u);
  EXPECT_EQ(all.back(), 100u + kThreads * kReads);
  EXPECT_EQ(record_->usecCounter, 100u + kThreads * kReads);
}

TEST_F(KernelTime, SystemTickIsTheRecordsTick) {
  record_->tickUsec = 2500;
  EXPECT_EQ(RtkGetSystemTick(), 2500u);
}

TEST_F(KernelTime, ClockFollowsTheRecordNotTheHost) {
  record_.setUnixTime(1000000000, 123);  // 2001-09-09 01:46:40.123 UTC
  RtkRtcTime t{};
  // Starts non-zero to show that the call writes 0 here and does not just leave the field alone.
  t.microsecond = 99;
  ASSERT_EQ(RtkGetRealTimeClock(&t), RTK_OK);
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 9);
  EXPECT_EQ(t.day, 9);
  EXPECT_EQ(t.hour, 1);
  EXPECT_EQ(t.minute, 46);
  EXPECT_EQ(t.second, 40);
  EXPECT_EQ(t.millisecond, 123);
  EXPECT_EQ(t.microsecond, 0);

  // Two scheduler passes of a 1000 us tick: + tick x 10 each, with a carry
  // into the high word on the way.
  record_.setClock(0x1FFFFFFFFull - 5000);
  RtkRtcTime before{}, after{};
  RtkGetRealTimeClock(&before);
  // Clock units are 100 ns, so 2 x 1000 x 10 = 20000 units is 2 ms. The low word starts 5000 below
  // its maximum and therefore overflows.
  record_.setClock(0x1FFFFFFFFull - 5000 + 2 * 1000 * 10);
  RtkGetRealTimeClock(&after);
  // Taken modulo 1000 so that a change of second does not matter: 999 before and 1 after gives (1
  // + 1000 - 999) % 1000 = 2.
  uint32_t ms = static_cast<uint32_t>(after.millisecond + 1000 - before.millisecond) % 1000;
  EXPECT_EQ(ms, 2u);
}

TEST_F(KernelTime, SundayIsWeekdaySeven) {
  const struct {
    int64_t unixSec;
    uint8_t weekday;
  } cases[] = {
      {1709424000, 7},  // 2024-03-03 Sunday
      {1709510400, 1},  // 2024-03-04 Monday
      {1709423999, 6},  // 2024-03-02 23:59:59 Saturday
  };
  for (const auto& c : cases) {
    record_.setUnixTime(c.unixSec);
    RtkRtcTime t{};
    ASSERT_EQ(RtkGetRealTimeClock(&t), RTK_OK);
    EXPECT_EQ(t.weekday, c.weekday) << c.unixSec;
  }
}

// 2000 is a leap year because 400 divides it, while 1900 is not. 1600-12-31 is the last day before
// the FILETIME epoch of 1601-01-01, so it has no unsigned value.
TEST_F(KernelTime, SetClockAcceptsOnlyRealDates) {
  record_.setUnixTime(1700000000);
  const uint64_t before = record_.clock();
  const struct {
    RtkRtcTime time;
    RtkStatus status;
  } cases[] = {
      {rtc(2024, 2, 29), RTK_OK},
      {rtc(2000, 2, 29), RTK_OK},
      {rtc(2023, 2, 29), RTK_E_CLOCK_FIELD},
      {rtc(1900, 2, 29), RTK_E_CLOCK_FIELD},
      {rtc(2023, 4, 31), RTK_E_CLOCK_FIELD},
      {rtc(2023, 0, 1), RTK_E_CLOCK_FIELD},
      {rtc(2023, 13, 1), RTK_E_CLOCK_FIELD},
      {rtc(2023, 1, 0), RTK_E_CLOCK_FIELD},
      {rtc(2023, 1, 1, 24), RTK_E_CLOCK_FIELD},
      {rtc(2023, 1, 1, 0, 60), RTK_E_CLOCK_FIELD},
      {rtc(2023, 1, 1, 0, 0, 60), RTK_E_CLOCK_FIELD},
      {rtc(2023, 1, 1, 0, 0, 0, 1000), RTK_E_CLOCK_FIELD},
      {rtc(1600, 12, 31), RTK_E_CLOCK_FIELD},
  };
  for (const auto& c : cases) {
    // Reset for each case, because an accepted date moves the clock and would upset the comparison
    // for the next refused one.
    record_.setClock(before);
    // The second argument 1 suppresses the log entry for accepted dates, which the final check for
    // no entries depends on.
    RtkStatus status = RtkSetRealTimeClockEx(&c.time, 1);
    // Unary plus turns the `uint8_t` fields into ints; without it they would print as characters.
    EXPECT_EQ(status, c.status) << c.time.year << "-" << +c.time.month << "-" << +c.time.day;
    if (status != RTK_OK) {
      EXPECT_EQ(record_.clock(), before) << "a refused set changed the clock";
    }
  }
  EXPECT_EQ(RtkSetRealTimeClock(nullptr), RTK_E_CLOCK_FIELD);
  EXPECT_TRUE(g_entries.empty());
}

TEST_F(KernelTime, SetClockStoresUtcFileTimeWithMilliseconds) {
  RtkRtcTime t = rtc(2024, 2, 29, 12, 0, 0, 250);
  // Deliberately wrong: the date is a Thursday, and the read below returns 4, so the weekday comes
  // from the date and not from the caller.
  t.weekday = 3;
  t.microsecond = 999;  // ignored
  ASSERT_EQ(RtkSetRealTimeClockEx(&t, 1), RTK_OK);
  EXPECT_EQ(record_.clock(), ScopedTimeRecord::fileTimeOf(1709208000, 250));
  RtkRtcTime back{};
  RtkGetRealTimeClock(&back);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.weekday, 4);
  EXPECT_EQ(back.millisecond, 250);
}

// The logged figure is new time minus old time in seconds: 11:00:00 - 12:00:00 = -3600, then
// 12:00:30 - 11:00:00 = 3630. The second step also shows that passing 0 to the Ex form logs, as
// the plain form does.
TEST_F(KernelTime, ClockSetBackAnHourIsLogged) {
  record_.setUnixTime(1709208000);  // 2024-02-29 12:00:00 UTC
  RtkRtcTime earlier = rtc(2024, 2, 29, 11);
  ASSERT_EQ(RtkSetRealTimeClock(&earlier), RTK_OK);
  ASSERT_EQ(g_entries.size(), 1u);
  EXPECT_EQ(g_entries[0].number, 2075u);
  EXPECT_EQ(g_entries[0].type, static_cast<uint32_t>(ER_TYPE_WARNING));
  EXPECT_EQ(g_entries[0].text, "clock set: -3600 [sec]");

  RtkRtcTime later = rtc(2024, 2, 29, 12, 0, 30);
  ASSERT_EQ(RtkSetRealTimeClockEx(&later, 0), RTK_OK);
  ASSERT_EQ(g_entries.size(), 2u);
  EXPECT_EQ(g_entries[1].text, "clock set: 3630 [sec]");
}

TEST_F(KernelTime, QuietClockSetLogsNothing) {
  record_.setUnixTime(1709208000);
  RtkRtcTime earlier = rtc(2024, 2, 29, 11);
  ASSERT_EQ(RtkSetRealTimeClockEx(&earlier, 1), RTK_OK);
  EXPECT_EQ(record_.clock(), ScopedTimeRecord::fileTimeOf(1709208000 - 3600));
  EXPECT_TRUE(g_entries.empty());
}

TEST_F(KernelTime, FirstSetFromFreshRecordLogsTheWholeSpan) {
  // The fresh record's clock counts from 1601, so the span is the 11644473600 s up to 1970 plus
  // the Unix time of the new date, 13348540800 s together.
  RtkRtcTime t = rtc(2024, 1, 1, 0);
  ASSERT_EQ(RtkSetRealTimeClock(&t), RTK_OK);
  ASSERT_EQ(g_entries.size(), 1u);
  // 1601-01-01 to 2024-01-01 does not fit a 32-bit long.
  EXPECT_EQ(g_entries[0].text, "clock set: " + std::to_string(1704067200LL + 11644473600LL) + " [sec]");
}

TEST_F(KernelTime, SetClockWithoutRecordChangesNothing) {
  RtkSetTimeShared(nullptr);
  // A valid date, so the missing record is what causes the refusal.
  RtkRtcTime t = rtc(2024, 1, 1);
  EXPECT_EQ(RtkSetRealTimeClock(&t), RTK_E_NO_RESOURCE);
  EXPECT_TRUE(g_entries.empty());
}

TEST_F(KernelTime, TimeOfDayGivesUnixSecondsAndMilliseconds) {
  record_.setUnixTime(1700000000, 789);
  // Non-zero seeds show that the call clears both context words.
  uint32_t context[2] = {0xDEAD, 0xBEEF};
  uint32_t seconds = 0, nanoseconds = 0;
  RtkGetTimeOfDay(context, &seconds, &nanoseconds);
  EXPECT_EQ(context[0], 0u);
  EXPECT_EQ(context[1], 0u);
  EXPECT_EQ(seconds, 1700000000u);
  // 789 ms x 1000000 = 789000000 ns.
  EXPECT_EQ(nanoseconds, 789000000u);
  RtkGetTimeOfDay(nullptr, nullptr, &nanoseconds);  // null pointers are skipped
  EXPECT_EQ(nanoseconds, 789000000u);
}

int addOne(void* argument) { return *static_cast<int*>(argument) + 1; }

// Each operation stores a counter reading through its first pointer and, apart from `read`, also
// returns a value: zero, the value pointed to, or the callback's result (41 + 1 = 42).
TEST_F(KernelTime, HostTimingFunctionsReadTheCounter) {
  const RtkHostTimingOps* ops = RtkGetHostTimingOps();
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
  ops->read(&a);
  EXPECT_EQ(ops->readAnswerZero(&b), 0);
  uint32_t v32 = 0xCAFE;
  EXPECT_EQ(ops->readAnswer32(&c, &v32), 0xCAFEu);
  uint64_t v64 = 0x123456789ull;
  EXPECT_EQ(ops->readAnswer64(&d, &v64), 0x123456789ull);
  int arg = 41;
  EXPECT_EQ(ops->callThenRead(&e, addOne, &arg), 42);
  EXPECT_GT(a, 0u);
  // Equal neighbours are allowed, since two quick reads may fall on the same count; going
  // backwards is not.
  EXPECT_LE(a, b);
  EXPECT_LE(b, c);
  EXPECT_LE(c, d);
  EXPECT_LE(d, e);
  EXPECT_EQ(perfCountsPerMs(), 1000000u);
}

}  // namespace
