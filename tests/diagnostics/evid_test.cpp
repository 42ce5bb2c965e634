/*
 * Checks how event ids are taken apart and built from older error numbers, how record ids step and
 * compare across the 32-bit wrap, and that the clock call accepts null pointers.
 */
#include "diagnostics/eventlog/evid.h"

#include <gtest/gtest.h>

#include "diagnostics/eventlog/evlog_format.h"

namespace {

TEST(Evid, FieldsOfAnEventId) {
  // The top two bits give severity 3, bit 29 marks a user event, and 0x123 and 0x4567 follow as
  // facility and code.
  const EventId id = 0xE1234567u;
  EXPECT_EQ(evidSeverity(id), 3u);
  EXPECT_TRUE(evidIsUser(id));
  EXPECT_EQ(evidFacility(id), 0x123u);
  EXPECT_EQ(evidCode(id), 0x4567u);
  EXPECT_STREQ(evidSeverityName(id), "ERROR");
  EXPECT_STREQ(evidSeverityName(0x40000000u), "INFO");
  EXPECT_FALSE(evidIsUser(0xC0000000u));
}

TEST(Evid, LegacyErrorNumbers) {
  // The low 16 bits are kept, so 0x12345 loses its 1. Severity 4 does not fit into two bits and
  // leaves 0.
  const struct {
    uint32_t number, severity;
    EventId id;
  } cases[] = {{31293, 3, 0xC0007A3Du}, {0x12345, 1, 0x40002345u}, {5, 2, 0x80000005u}, {5, 4, 5u}};
  for (const auto& c : cases) EXPECT_EQ(evidFromErrorNumber(c.number, c.severity), c.id) << c.number;
}

// Id 0 means no record, so stepping skips it in both directions, and a range running across the
// wrap does not contain it.
TEST(Evid, RecordIdsWrapPastZero) {
  EXPECT_EQ(evlogNextId(0), 1u);
  EXPECT_EQ(evlogNextId(0xFFFFFFFFu), 1u);
  EXPECT_EQ(evlogPrevId(1), 0xFFFFFFFFu);
  EXPECT_EQ(evlogPrevId(2), 1u);
  EventLogControl control{};
  const struct {
    uint32_t first, last, id;
    bool in;
  } cases[] = {{3, 9, 3, true},  {3, 9, 9, true},   {3, 9, 10, false},          {3, 9, 0, false},
               {0, 0, 0, false}, {0xFFFFFFF0u, 5, 0xFFFFFFFFu, true}, {0xFFFFFFF0u, 5, 1, true},
               {0xFFFFFFF0u, 5, 6, false}, {0xFFFFFFF0u, 5, 0, false}};
  for (const auto& c : cases) {
    control.FirstId = c.first;
    control.LastId = c.last;
    EXPECT_EQ(evlogIdInRange(&control, c.id) != 0, c.in) << c.first << " " << c.last << " " << c.id;
  }
}

TEST(Evid, TimeStampPointersMayBeNull) {
  uint32_t nanoseconds = 1;
  ditiGetTime(nullptr, &nanoseconds);
  EXPECT_EQ(nanoseconds % 1000000u, 0u);
  ditiGetTime(nullptr, nullptr);
}

}  // namespace
