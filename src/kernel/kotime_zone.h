#pragma once
// Local time and zone offsets by the host's time zone rules, and the
// controller's own zone management, which this host does not have: its
// entry points exist for loaded modules and answer "none" (false or 0).
// The host conversions follow the current TZ setting; no locks of ours.
#include <stdbool.h>
#include <stdint.h>

#include "kernel/kotime_convert.h"

#ifdef __cplusplus
extern "C" {
#endif

// UTC / local breakdown of *seconds by the host library. 0, or -1 for a
// null pointer or a moment the host cannot break down.
int kotimeGmTime(const uint32_t* seconds, KoTm* calendar);
int kotimeLocalTime(const uint32_t* seconds, KoTm* calendar);
// Seconds of a local calendar record (the host's mktime; the record itself
// is not changed). 0, or -1 for a null pointer or a result outside the
// 32-bit date-and-time range.
int kotimeMkTime(const KoTm* calendar, uint32_t* seconds);
// Clears the record's daylight-saving flag, converts it as local time and
// adds the zone offset: seconds of a UTC calendar record. 0 or -1 as above.
int kotimeMkTimeUtc(KoTm* calendar, uint32_t* seconds);

// Local time minus UTC in seconds at that moment (or now), a daylight-
// saving hour in force included; 0 when the host cannot tell.
int32_t localtimeOffsetAt(uint32_t seconds);
int32_t localtimeOffsetNow(void);
// localtimeOffsetNow in minutes.
int32_t GetTimeOffset(void);

// Controller zone management, not available on this host.
void kotimeInit(void);
bool kotimeEnableDst(bool enable);
bool kotimeForceTimeOffset(int32_t offsetSec);
bool kotimeGetZoneEntry(uint32_t zoneId, void* entry);
bool kotimeIsDstActiveAt(uint32_t seconds);
bool kotimeIsDstAvailable(void);
bool kotimeIsDstEnabled(void);
bool kotimeIsValidZone(uint32_t zoneId);
bool kotimeSetZone(uint32_t zoneId);
bool kotimeIsDstActive(void);
uint32_t kotimeGetZoneId(void);
int32_t kotimeGetZoneOffsetInSeconds(void);
// Time synchronisation hooks of a target; nothing to hook on this host.
void kotimeSetSyncHooks(void (*hook1)(void), void (*hook2)(void));
void kotimeSyncStub(void);

#ifdef __cplusplus
}
#endif
