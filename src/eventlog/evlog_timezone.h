#pragma once
// The time-zone refresh that the event logger's start-up starts.
#include <stdint.h>

// Starts the job queue "evLogAsync" and the notification hook (kind 14)
// through which a change of the time zone reaches every open logbook's
// control block. 31241 when the queue cannot be made; a hook that cannot
// be added (no notification hooks set up) only leaves a debug-log line.
// Once per process.
uint16_t evlogTimeZoneStart();
// The job of that hook: stores the present local time offset and daylight
// saving flag in every open logbook where they differ, and flushes it.
void evlogTimeZoneRefresh();
