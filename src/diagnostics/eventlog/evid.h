#pragma once
// Event ids of logbook records and the logbook's time stamp source.
//
// EventId (32 bits):
//   bits  meaning
//   30-31 severity: 0 success, 1 information, 2 warning, 3 error
//   29    user event: text namespace "User/EventLog" instead of "VL/EventLog"
//   28    not used
//   16-27 facility
//   0-15  code
// A legacy error number n of legacy severity s (1-4) is (s << 30) | (n &
// 0xFFFF); s = 4 shifts out of the word and leaves severity bits 0.
#include <stdint.h>

typedef uint32_t EventId;

#define EVID_SEVERITY_SUCCESS 0u
#define EVID_SEVERITY_INFO 1u
#define EVID_SEVERITY_WARNING 2u
#define EVID_SEVERITY_ERROR 3u
#define EVID_USER_BIT 0x20000000u

#ifdef __cplusplus
extern "C" {
#endif

uint32_t evidSeverity(EventId id);
int evidIsUser(EventId id);
uint32_t evidFacility(EventId id);
uint32_t evidCode(EventId id);
// "SUCCESS", "INFO", "WARNING" or "ERROR".
const char* evidSeverityName(EventId id);
EventId evidFromErrorNumber(uint32_t errorNumber, uint32_t legacySeverity);

// Seconds since 1970-01-01 UTC and nanoseconds (millisecond resolution) of
// the instance's simulated clock; either pointer may be null.
void ditiGetTime(uint32_t* seconds, uint32_t* nanoseconds);

#ifdef __cplusplus
}
#endif
