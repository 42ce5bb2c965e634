#include "kernel/rtk_time.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "host/host_clock.h"
#include "host/host_localtime.h"
#include "kernel/er_write.h"
#include "kernel/rtk_time_shared.h"

namespace {

constexpr uint32_t kClockSetError = 2075;
constexpr int64_t kUnixEpochSec = static_cast<int64_t>(RTK_FILETIME_UNIX_EPOCH / RTK_FILETIME_PER_SEC);
// The dates a Windows file time can carry as a calendar date.
constexpr int kFileTimeFirstYear = 1601;
constexpr int kFileTimeLastYear = 30827;

// The record is shared with another process: every access is one aligned
// 32-bit load or store.
uint32_t load(uint32_t& word) { return std::atomic_ref<uint32_t>(word).load(std::memory_order_acquire); }
void store(uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(word).store(value, std::memory_order_release);
}

uint64_t readClock(RtkTimeShared* ts) {
  // The high word moves only on a carry of the low word, so a read whose
  // two high-word samples agree saw one consistent value.
  for (;;) {
    uint32_t high = load(ts->clockHigh);
    uint32_t low = load(ts->clockLow);
    if (load(ts->clockHigh) == high) return (static_cast<uint64_t>(high) << 32) | low;
  }
}

void writeClock(RtkTimeShared* ts, uint64_t clock) {
  store(ts->clockLow, static_cast<uint32_t>(clock));
  store(ts->clockHigh, static_cast<uint32_t>(clock >> 32));
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool fieldsInRange(const RtkRtcTime& t) {
  static constexpr uint8_t kMonthMax[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= kMonthMax[t.month - 1] && t.hour < 24 &&
         t.minute < 60 && t.second < 60 && t.millisecond < 1000;
}

// The local date as a UTC file time, or false where the host would refuse
// it: the C library silently carries 29 February of a common year over to
// 1 March, so that date and years a file time cannot hold are refused here.
bool localToFileTime(const RtkRtcTime& t, uint64_t* clock) {
  if (t.year < kFileTimeFirstYear || t.year > kFileTimeLastYear) return false;
  if (t.month == 2 && t.day == 29 && !isLeapYear(t.year)) return false;
  HostTm local{};
  local.sec = t.second;
  local.min = t.minute;
  local.hour = t.hour;
  local.mday = t.day;
  local.mon = t.month - 1;
  local.year = t.year - 1900;
  local.isdst = -1;
  int64_t unixSec;
  if (!hostMkTime(local, &unixSec) || unixSec < -kUnixEpochSec) return false;
  *clock = static_cast<uint64_t>(unixSec + kUnixEpochSec) * RTK_FILETIME_PER_SEC +
           static_cast<uint64_t>(t.millisecond) * RTK_FILETIME_PER_MS;
  return true;
}

void readCounter(uint64_t* counter) {
  if (counter) *counter = hostMonotonicNs();
}
int readAnswerZero(uint64_t* counter) {
  readCounter(counter);
  return 0;
}
uint32_t readAnswer32(uint64_t* counter, const uint32_t* value) {
  readCounter(counter);
  return value ? *value : 0;
}
uint64_t readAnswer64(uint64_t* counter, const uint64_t* value) {
  readCounter(counter);
  return value ? *value : 0;
}
int callThenRead(uint64_t* counter, int (*function)(void*), void* argument) {
  int result = function ? function(argument) : 0;
  readCounter(counter);
  return result;
}

constexpr RtkHostTimingOps kHostTimingOps = {readCounter, readAnswerZero, readAnswer32, readAnswer64, callThenRead};

}  // namespace

uint32_t RtkGetSystemTick(void) {
  RtkTimeShared* ts = RtkGetTimeShared();
  return ts ? load(ts->tickUsec) : 0;
}

uint32_t RtkReadUsecCounter(void) {
  RtkTimeShared* ts = RtkGetTimeShared();
  if (!ts) return 0;
  std::atomic_ref<uint32_t> counter(ts->usecCounter);
  uint32_t value = counter.load(std::memory_order_acquire);
  // A failed exchange reloads `value`: another reader or the scheduler's
  // pass moved the counter first, and the budget is checked again against
  // the fresh value, so no reader ever sees it go back within a tick.
  for (;;) {
    if (value - load(ts->tickStartUsec) >= load(ts->tickUsec)) return value;
    if (counter.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel)) return value + 1;
  }
}

RtkStatus RtkGetRealTimeClock(RtkRtcTime* time) {
  if (!time) return RTK_E_CLOCK_FIELD;
  RtkTimeShared* ts = RtkGetTimeShared();
  uint64_t clock = ts ? readClock(ts) : 0;
  HostTm local;
  if (!hostLocalTime(static_cast<int64_t>(clock / RTK_FILETIME_PER_SEC) - kUnixEpochSec, &local)) {
    return RTK_E_CLOCK_FIELD;
  }
  time->year = static_cast<uint16_t>(local.year + 1900);
  time->month = static_cast<uint8_t>(local.mon + 1);
  time->day = static_cast<uint8_t>(local.mday);
  time->weekday = static_cast<uint8_t>(local.wday == 0 ? 7 : local.wday);
  time->hour = static_cast<uint8_t>(local.hour);
  time->minute = static_cast<uint8_t>(local.min);
  time->second = static_cast<uint8_t>(local.sec);
  time->millisecond = static_cast<uint16_t>(clock / RTK_FILETIME_PER_MS % 1000);
  time->microsecond = 0;
  return RTK_OK;
}

RtkStatus RtkSetRealTimeClock(const RtkRtcTime* time) { return RtkSetRealTimeClockEx(time, 0); }

RtkStatus RtkSetRealTimeClockEx(const RtkRtcTime* time, uint8_t quiet) {
  if (!time || !fieldsInRange(*time)) return RTK_E_CLOCK_FIELD;
  RtkTimeShared* ts = RtkGetTimeShared();
  if (!ts) return RTK_E_NO_RESOURCE;
  uint64_t clock;
  if (!localToFileTime(*time, &clock)) return RTK_E_CLOCK_FIELD;
  uint64_t old = readClock(ts);
  writeClock(ts, clock);
  if (quiet != 1) {
    // Unsigned difference first: `old` comes from outside and may be any value.
    int64_t deltaSec = static_cast<int64_t>(clock - old) / static_cast<int64_t>(RTK_FILETIME_PER_SEC);
    char text[48];
    // 64-bit on purpose: a first set from a fresh record moves the clock by
    // centuries, more seconds than a 32-bit long holds.
    std::snprintf(text, sizeof text, "clock set: %" PRId64 " [sec]", deltaSec);
    ER_write_string(kClockSetError, 0, ER_TYPE_WARNING, 0, text);
  }
  return RTK_OK;
}

void RtkGetTimeOfDay(void* context, uint32_t* seconds, uint32_t* nanoseconds) {
  if (context) {
    auto* words = static_cast<uint32_t*>(context);
    words[0] = 0;
    words[1] = 0;
  }
  RtkTimeShared* ts = RtkGetTimeShared();
  uint64_t clock = ts ? readClock(ts) : 0;
  if (seconds) {
    // Signed, so that a clock before 1970 counts back rather than wrapping.
    int64_t unixSec =
        static_cast<int64_t>(clock - RTK_FILETIME_UNIX_EPOCH) / static_cast<int64_t>(RTK_FILETIME_PER_SEC);
    *seconds = static_cast<uint32_t>(unixSec);
  }
  if (nanoseconds) *nanoseconds = static_cast<uint32_t>(clock / RTK_FILETIME_PER_MS % 1000) * 1000000u;
}

const RtkHostTimingOps* RtkGetHostTimingOps(void) { return &kHostTimingOps; }

// The host counter is hostMonotonicNs, which counts nanoseconds.
uint32_t perfCountsPerMs(void) { return 1000000u; }
