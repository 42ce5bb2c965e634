// The ER family: error entries of the system logbook and legacy error records.
#include "kernel/er_write.h"
#include "kolog_fixture.h"

namespace {

// What newest() gathers about one record from two reads: the fixed fields from eventLogRead, the
// text from KoLogReadExtContext.
struct Written {
  uint32_t code, severity, flags, kind;
  std::string text;
};

// Finds the newest record through the logbook's current record id, so it must be called before
// anything else writes to h. Both reads accept answers up to 31258, so a nonzero answer within
// that limit does not fail the test. The text buffer starts zeroed, which leaves the text empty if
// the read stores none.
Written newest(EventLogHandle h) {
  Written w{};
  uint32_t last = 0;
  EXPECT_EQ(0, eventLogCurrentRecordIdGet(h, &last));
  EXPECT_LE(eventLogRead(h, last, nullptr, nullptr, nullptr, nullptr, &w.kind, nullptr, nullptr, &w.code,
                         &w.severity, &w.flags),
            31258);
  uint8_t header[88];
  char text[64] = {};
  uint8_t binary[8];
  EXPECT_LE(KoLogReadExtContext(h, last, 0, header, nullptr, binary, sizeof binary, text, sizeof text), 31258);
  w.text = text;
  return w;
}

TEST_F(KoLogTest, AnErrorEntryOfTypeThreeWithANameAloneIsInformation) {
  EventLogHandle sys = predefined("$kologsys", 0);
  ASSERT_EQ(0, ER_write_string(4711, 0, 3, 0x426F6F74, nullptr));  // "Boot"
  Written w = newest(sys);
  EXPECT_EQ(4711u, w.code);
  EXPECT_EQ(1u, w.severity);
  EXPECT_EQ("Boot", w.text);
  // Only the top three flag bits are compared: 0xA0000000 is bit 31 together with bit 29.
  EXPECT_EQ(0xA0000000u, w.flags & 0xE0000000u);
  EXPECT_EQ(3u, w.kind);  // the text and the 4-byte information word
  const uint8_t* record = nullptr;
  // Index 0 is the newest record. Its legacy form holds the type in byte 15 and the text from byte
  // 16.
  ASSERT_EQ(0, ER_read(0, &record));
  EXPECT_EQ(3, record[15]);
  EXPECT_STREQ("Boot", reinterpret_cast<const char*>(record + 16));
}

TEST_F(KoLogTest, ErrorTypesMapToSeveritiesAndBackToLegacyTypes) {
  EventLogHandle sys = predefined("$kologsys", 0);
  // Types 3 and 9 share severity 1, and types 0 and 1 share severity 3; within each pair the marks
  // differ, and so does the type read back. The unlisted type 9 comes back as 2.
  const struct {
    uint32_t type, severity, marks;
    uint8_t readBack;
  } cases[] = {
      {0, 3, 0xC0000000u, 0}, {1, 3, 0x80000000u, 1}, {2, 2, 0x80000000u, 2},
      {3, 1, 0xA0000000u, 3}, {9, 1, 0x80000000u, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(0, ER_write_string(100 + c.type, 0x01020304, c.type, 0x54455354, "text"));  // "TEST"
    Written w = newest(sys);
    EXPECT_EQ(c.severity, w.severity);
    EXPECT_EQ(c.marks, w.flags & 0xE0000000u);
    EXPECT_EQ("TEST:text", w.text);
    const uint8_t* record = nullptr;
    ASSERT_EQ(0, ER_read(0, &record));
    EXPECT_EQ(c.readBack, record[15]);
    // The second argument, 0x01020304, returns in bytes 2 to 5 with its most significant byte
    // first.
    EXPECT_EQ(golden("01 02 03 04"), hexOf(record + 2, 4));
  }
}

TEST_F(KoLogTest, TypedErrorsOfTheIoRangeGoToLogbookFourWhenItExists) {
  EventLogHandle sys = predefined("$kologsys", 0);
  ASSERT_EQ(0, ER_write_typed(2, 35650, nullptr, 0, "to four"));
  Written w = newest(sys);
  EXPECT_EQ(35650u, w.code);  // logbook 4 is not configured: the system logbook
  EXPECT_EQ("to four", w.text);
  EventLogHandle four = predefined("$kolog4", 4);
  const struct {
    uint32_t number;
    // The range is 35600 to 35799 with both ends included, so the cases sit on each end and one
    // step outside it.
    EventLogHandle target;
  } cases[] = {{35599, sys}, {35600, four}, {35650, four}, {35799, four}, {35800, sys}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_EQ(0, ER_write_typed(1, c.number, nullptr, 0, "routed"));
    EXPECT_EQ(c.number, newest(c.target).code);
  }
}

TEST_F(KoLogTest, OptionWritesCarryTheirMarksAndDataWritesTheirKind) {
  EventLogHandle sys = predefined("$kologsys", 0);
  // The option bit 0x20000000 is added to bit 31, giving 0xA0000000. The data write further down
  // gets none of the three bits.
  ASSERT_EQ(0, ER_write_options(2, 12, 0x20000000u, nullptr, 0, "opt"));
  Written w = newest(sys);
  EXPECT_EQ(2u, w.severity);
  EXPECT_EQ(0xA0000000u, w.flags & 0xE0000000u);
  const uint8_t blob[2] = {0x60, 0xFF};
  ASSERT_EQ(0, ER_write_data(4, 13, 0, blob, 2, EVLOG_KIND_BLOB));
  w = newest(sys);
  EXPECT_EQ(4u, w.severity);
  EXPECT_EQ(EVLOG_KIND_BLOB, w.kind);
  EXPECT_EQ(0u, w.flags & 0xE0000000u);
  EXPECT_EQ("", w.text);
}

TEST_F(KoLogTest, LegacyErrorRecordsCountBackFromTheNewest) {
  EventLogHandle sys = predefined("$kologsys", 0);
  for (uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(0, ER_write_string(i, 0, 1, 0, "n"));
  const uint8_t* record = nullptr;
  for (uint32_t index = 0; index < 3; ++index) {
    ASSERT_EQ(0, ER_read(index, &record));
    // Numbers this small fit in byte 1: index 0 gives 3, index 1 gives 2 and index 2 gives 1.
    EXPECT_EQ(3 - index, record[1]);
  }
  // Past the oldest: an all-zero record, and no error.
  ASSERT_EQ(0, ER_read(3, &record));
  EXPECT_EQ(std::string(48, '\0'), std::string(reinterpret_cast<const char*>(record), 48));
  // Index 81 is refused, unlike index 3 above, yet the caller still receives a zeroed record.
  EXPECT_EQ(3062, ER_read(81, &record));
  EXPECT_EQ(std::string(48, '\0'), std::string(reinterpret_cast<const char*>(record), 48));
  // An event-id record has no legacy form.
  ASSERT_EQ(0, eventLogWriteAscii(sys, 0x80000001u, "modern"));
  EXPECT_EQ(3062, ER_read(0, &record));
  EXPECT_EQ(std::string(48, '\0'), std::string(reinterpret_cast<const char*>(record), 48));
  // The event-id record still occupies index 0, so index 1 reaches the error numbered 3.
  ASSERT_EQ(0, ER_read2(1, &record));
  EXPECT_EQ(3, record[1]);
}

}  // namespace
