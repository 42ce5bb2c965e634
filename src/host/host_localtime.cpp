// 64-bit time_t on i386 so that dates past 2038 convert; it must be chosen
// before the first C library header.
#define _FILE_OFFSET_BITS 64
#define _TIME_BITS 64

#include "host/host_localtime.h"

#include <ctime>

static_assert(sizeof(time_t) == 8, "host time conversions need a 64-bit time_t");

namespace {

void toHost(const HostTm& in, tm* out) {
  *out = tm{};
  out->tm_sec = in.sec;
  out->tm_min = in.min;
  out->tm_hour = in.hour;
  out->tm_mday = in.mday;
  out->tm_mon = in.mon;
  out->tm_year = in.year;
  out->tm_wday = in.wday;
  out->tm_yday = in.yday;
  out->tm_isdst = in.isdst;
}

void fromHost(const tm& in, HostTm* out) {
  out->sec = in.tm_sec;
  out->min = in.tm_min;
  out->hour = in.tm_hour;
  out->mday = in.tm_mday;
  out->mon = in.tm_mon;
  out->year = in.tm_year;
  out->wday = in.tm_wday;
  out->yday = in.tm_yday;
  out->isdst = in.tm_isdst;
}

}  // namespace

bool hostLocalTime(int64_t seconds, HostTm* out) {
  // localtime_r need not re-read TZ by itself; mktime does, so both are
  // made to follow the same setting.
  tzset();
  time_t t = static_cast<time_t>(seconds);
  tm result;
  if (!localtime_r(&t, &result)) return false;
  fromHost(result, out);
  return true;
}

bool hostGmTime(int64_t seconds, HostTm* out) {
  time_t t = static_cast<time_t>(seconds);
  tm result;
  if (!gmtime_r(&t, &result)) return false;
  fromHost(result, out);
  return true;
}

bool hostMkTime(const HostTm& in, int64_t* seconds) {
  tzset();
  tm record;
  toHost(in, &record);
  // -1 is also a valid moment (1969-12-31 23:59:59 UTC); the C library
  // leaves tm_wday alone only when it fails, which tells the two apart.
  record.tm_wday = -1;
  time_t t = mktime(&record);
  if (t == static_cast<time_t>(-1) && record.tm_wday == -1) return false;
  *seconds = static_cast<int64_t>(t);
  return true;
}

int32_t hostZoneOffsetSec() {
  tzset();
  return static_cast<int32_t>(-timezone);
}

int64_t hostWallClockSec() { return static_cast<int64_t>(time(nullptr)); }
