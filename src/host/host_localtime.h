#pragma once
// Host time-zone rules: the C library's calendar conversions under the
// zone the process environment selects (TZ, else the system zone file).
// Every call re-reads the zone setting first, so a changed TZ takes effect
// at the next conversion and local and UTC breakdowns agree with each other.
// Seconds are 64-bit on every host (no 2038 limit). Nothing blocks; calls
// are safe from any thread as long as nobody changes TZ at the same time.
#include <cstdint>

// The host library's calendar record, field for field.
struct HostTm {
  int sec;
  int min;
  int hour;
  int mday;
  int mon;   // 0-11
  int year;  // years since 1900
  int wday;  // 0-6, 0 = Sunday
  int yday;  // 0-365
  int isdst; // >0 daylight saving in force, 0 not, <0 unknown (mktime decides)
};

// Breakdown of `seconds` since 1970-01-01 UTC in local time / in UTC.
// False when the host cannot represent the moment.
bool hostLocalTime(int64_t seconds, HostTm* out);
bool hostGmTime(int64_t seconds, HostTm* out);

// Seconds since 1970 of a local calendar record (mktime): out-of-range
// fields are carried over as the C library does; `isdst` chooses between
// the two readings of an ambiguous hour. False when the host refuses.
bool hostMkTime(const HostTm& in, int64_t* seconds);

// The zone's standard offset in seconds east of UTC (daylight saving not
// included); 0 when the host has no zone.
int32_t hostZoneOffsetSec();

// Seconds since 1970-01-01 UTC by the host's wall clock (it may jump when
// the host's clock is set; never use it to measure durations).
int64_t hostWallClockSec();
