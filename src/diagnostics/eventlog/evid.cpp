/*
 * Splits 32-bit event ids with shifts and masks, makes ids from legacy error numbers and fetches
 * the time for log stamps; nothing is kept between calls.
 */
#include "diagnostics/eventlog/evid.h"

#include "kernel/rtk_time.h"

extern "C" uint32_t evidSeverity(EventId id) { return id >> 30; }

extern "C" int evidIsUser(EventId id) { return (id & EVID_USER_BIT) != 0; }

extern "C" uint32_t evidFacility(EventId id) { return (id >> 16) & 0xFFFu; }

extern "C" uint32_t evidCode(EventId id) { return id & 0xFFFFu; }

extern "C" const char* evidSeverityName(EventId id) {
  static const char* const names[] = {"SUCCESS", "INFO", "WARNING", "ERROR"};
  // The shift by 30 leaves only 0 to 3, so the index always fits the four names.
  return names[evidSeverity(id)];
}

extern "C" EventId evidFromErrorNumber(uint32_t errorNumber, uint32_t legacySeverity) {
  // Widened first: severity 4 must fall out of the word, not be undefined.
  return uint32_t(uint64_t(legacySeverity) << 30) | (errorNumber & 0xFFFFu);
}

extern "C" void ditiGetTime(uint32_t* seconds, uint32_t* nanoseconds) {
  uint32_t context[2];
  RtkGetTimeOfDay(context, seconds, nanoseconds);
}
