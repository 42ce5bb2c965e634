/*
 * Converts between 32-bit UTC seconds and KoTm records by handing HostTm copies to the host's
 * calendar functions. The breakdown calls write the caller's record only after the host has
 * succeeded, and the calls that produce seconds end in a range check. localtimeOffsetAt derives
 * the offset by comparing two breakdowns of one moment. The controller's zone functions at the end
 * keep no state and give fixed answers.
 */
#include "kernel/kotime_zone.h"

#include "host/host_localtime.h"

namespace {

void toKo(const HostTm& in, KoTm* out) {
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

HostTm toHost(const KoTm& in) {
  return HostTm{in.tm_sec, in.tm_min, in.tm_hour, in.tm_mday, in.tm_mon,
                in.tm_year, in.tm_wday, in.tm_yday, in.tm_isdst};
}

// Leaves *seconds unwritten on failure: -1 and 4294967296 are refused, while 4294967295 passes
// even though it equals KOTIME_DT_INVALID.
int toSeconds(int64_t value, uint32_t* seconds) {
  if (value < 0 || value > static_cast<int64_t>(UINT32_MAX)) return -1;
  *seconds = static_cast<uint32_t>(value);
  return 0;
}

// Both breakdowns read back as local standard time: their difference is
// the full offset in force, a daylight-saving hour included.
bool offsetAt(int64_t moment, int32_t* offset) {
  HostTm local, utc;
  if (!hostLocalTime(moment, &local) || !hostGmTime(moment, &utc)) return false;
  // Both flags must agree, or the daylight-saving hour would drop out of the difference. If 12:00
  // UTC is 14:00 local, reading both as standard time gives 7200 seconds.
  local.isdst = 0;
  utc.isdst = 0;
  int64_t fromLocal, fromUtc;
  if (!hostMkTime(local, &fromLocal) || !hostMkTime(utc, &fromUtc)) return false;
  *offset = static_cast<int32_t>(fromLocal - fromUtc);
  return true;
}

}  // namespace

int kotimeGmTime(const uint32_t* seconds, KoTm* calendar) {
  HostTm utc;
  if (!seconds || !calendar || !hostGmTime(*seconds, &utc)) return -1;
  toKo(utc, calendar);
  return 0;
}

int kotimeLocalTime(const uint32_t* seconds, KoTm* calendar) {
  HostTm local;
  if (!seconds || !calendar || !hostLocalTime(*seconds, &local)) return -1;
  toKo(local, calendar);
  return 0;
}

int kotimeMkTime(const KoTm* calendar, uint32_t* seconds) {
  int64_t value;
  if (!calendar || !seconds || !hostMkTime(toHost(*calendar), &value)) return -1;
  return toSeconds(value, seconds);
}

int kotimeMkTimeUtc(KoTm* calendar, uint32_t* seconds) {
  if (!calendar || !seconds) return -1;
  // Changes the caller's record even if the conversion then fails; the other fields stay as they
  // were, since the host gets a copy.
  calendar->tm_isdst = 0;
  int64_t value;
  if (!hostMkTime(toHost(*calendar), &value)) return -1;
  // The sum is 64-bit and checked afterwards, so a negative intermediate value can still end up in
  // range.
  return toSeconds(value + hostZoneOffsetSec(), seconds);
}

int32_t localtimeOffsetAt(uint32_t seconds) {
  int32_t offset;
  return offsetAt(seconds, &offset) ? offset : 0;
}

// The host's present, not the simulated clock: the zone in force is the
// host's, and so is its notion of now.
int32_t localtimeOffsetNow(void) { return localtimeOffsetAt(static_cast<uint32_t>(hostWallClockSec())); }

int32_t GetTimeOffset(void) { return localtimeOffsetNow() / 60; }

void kotimeInit(void) {}
bool kotimeEnableDst(bool) { return false; }
bool kotimeForceTimeOffset(int32_t) { return false; }
bool kotimeGetZoneEntry(uint32_t, void*) { return false; }
bool kotimeIsDstActiveAt(uint32_t) { return false; }
bool kotimeIsDstAvailable(void) { return false; }
bool kotimeIsDstEnabled(void) { return false; }
bool kotimeIsValidZone(uint32_t) { return false; }
bool kotimeSetZone(uint32_t) { return false; }
bool kotimeIsDstActive(void) { return false; }
uint32_t kotimeGetZoneId(void) { return 0; }
int32_t kotimeGetZoneOffsetInSeconds(void) { return 0; }
void kotimeSetSyncHooks(void (*)(void), void (*)(void)) {}
void kotimeSyncStub(void) {}
