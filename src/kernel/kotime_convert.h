#pragma once
// Conversions between the runtime's date-and-time value (32-bit unsigned
// seconds since 1970-01-01 00:00:00 UTC), the clock record RtkRtcTime and
// the C library's calendar record KoTm. Pure calendar arithmetic: no host
// zone rules, no locks, no allocation.
//
// KoTm layout (36 bytes, the C library's struct tm fields in its order;
// a struct tm with further fields may be passed, they are left alone):
//   offset size meaning
//   0      4    tm_sec
//   4      4    tm_min
//   8      4    tm_hour
//   12     4    tm_mday 1-31
//   16     4    tm_mon 0-11
//   20     4    tm_year, years since 1900
//   24     4    tm_wday 0-6, 0 = Sunday
//   28     4    tm_yday 0-365
//   32     4    tm_isdst
#include <stdint.h>

#include "kernel/rtk_time.h"

typedef struct KoTm {
  int32_t tm_sec;
  int32_t tm_min;
  int32_t tm_hour;
  int32_t tm_mday;
  int32_t tm_mon;
  int32_t tm_year;
  int32_t tm_wday;
  int32_t tm_yday;
  int32_t tm_isdst;
} KoTm;

// Rtc2DT's mark for a record outside the 32-bit range; also the valid
// value of 2106-02-07 06:28:15, the last representable moment.
#define KOTIME_DT_INVALID 0xFFFFFFFFu

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(KoTm) == 36);
static_assert(offsetof(KoTm, tm_year) == 20);
static_assert(offsetof(KoTm, tm_isdst) == 32);
extern "C" {
#endif

// Gregorian breakdown of `seconds`; weekday 0-6 with 0 = Sunday (unlike
// the kernel clock), millisecond and microsecond 0.
void DT2Rtc(uint32_t seconds, RtkRtcTime* time);
// The inverse for 1970-01-01 00:00:00 .. 2106-02-07 06:28:15; any field
// out of range (or a null record) gives KOTIME_DT_INVALID. Weekday,
// millisecond and microsecond are ignored.
void Rtc2DT(const RtkRtcTime* time, uint32_t* seconds);

// Year - 1900, month - 1, weekday 7 -> 0, daylight-saving flag 0, day of
// the year 0.
void kotimeRtcToTm(const RtkRtcTime* time, KoTm* calendar);
// The inverse; weekday 0 -> 7; millisecond and microsecond not written.
void kotimeTmToRtc(const KoTm* calendar, RtkRtcTime* time);

#ifdef __cplusplus
}
#endif
