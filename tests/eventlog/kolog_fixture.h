#pragma once
// Logbooks for the legacy families' tests: the logbooks of the module store
// with the host zone fixed to UTC, so that record times are known. Logbooks
// made here keep no NV copy (memory type 65) unless a test asks.
#include <cctype>
#include <cstring>
#include <string>

#include "eventlog/kolog.h"
#include "evlog_store_fixture.h"
#include "support/tz_oracle.h"

class KoLogTest : public EvlogStoreTest {
 protected:
  // An empty logbook: the creation's own record is cleared away.
  EventLogHandle emptyLogbook(const char* name, uint32_t size = 8192) {
    EventLogHandle h = 0;
    EXPECT_EQ(0, eventLogCreate(name, size, 3, &h));
    EXPECT_EQ(0, eventLogClear(h, 1));
    return h;
  }
  // The same entered as predefined logbook `index` (0: the system logbook).
  EventLogHandle predefined(const char* name, uint32_t index) {
    EventLogHandle h = emptyLogbook(name);
    evlogSetPredefined(index, h);
    evlogStateOf(h)->index = static_cast<int32_t>(index);
    return h;
  }
  static EventLogControl& control(EventLogHandle h) { return *evlogStateOf(h)->ring.control; }

  // 2024-03-05 06:07:08.009010 (UTC, the zone of these tests).
  static RtkRtcTime when(uint8_t second = 8) { return RtkRtcTime{2024, 3, 5, 2, 6, 7, second, 9, 10}; }
  static constexpr uint32_t kWhen = 1709618828;

  testsupport::ScopedTimeZone utc_{"UTC"};
};

// Lower-case hex of `n` bytes, one blank between bytes.
inline std::string hexOf(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    if (i) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
// A golden vector written with free spacing and line breaks, as hexOf gives it.
inline std::string golden(const std::string& text) {
  std::string digits, out;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::tolower(c));
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    if (i) out += ' ';
    out += digits.substr(i, 2);
  }
  return out;
}
