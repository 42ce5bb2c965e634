// The KoLog family's management and writes, and the eventLog family's
// control-block values.
#include <functional>

#include "kolog_fixture.h"

namespace {

using Op = std::function<uint16_t(EventLogHandle)>;

// Runs each operation against each attribute value and compares the status. A refusal must also
// leave the logbook and its single record as they were.
TEST_F(KoLogTest, AttributesRefuseTheOperationsTheyProtect) {
  RtkRtcTime t = when();
  const struct {
    const char* name;
    Op op;
  } ops[] = {
      {"KoLogClear", [](EventLogHandle h) { return KoLogClear(h); }},
      {"KoLogClearExtContext", [](EventLogHandle h) { return KoLogClearExtContext(h); }},
      {"KoLogDelete", [](EventLogHandle h) { return KoLogDelete(h); }},
      {"KoLogDeleteExtContext", [](EventLogHandle h) { return KoLogDeleteExtContext(h); }},
      {"KoLogResize", [](EventLogHandle h) { return KoLogResize(h, 16384, nullptr); }},
      {"KoLogWriteExtContext",
       [&](EventLogHandle h) { return KoLogWriteExtContext(h, 1, 5, "T", &t, nullptr, 0, "x"); }},
      {"KoLogWriteContext", [&](EventLogHandle h) { return KoLogWriteContext(h, 1, 5, "T", &t, nullptr, 0, "x"); }},
  };
  // Expected per operation above, for the attributes of each row.
  const struct {
    uint16_t attributes;
    // The columns follow the order of ops. Bit 1 holds back the ExtContext forms of clear and
    // delete; bit 2 holds back the plain clear and delete, the resize and KoLogWriteExtContext.
    // Value 3 joins both sets, and KoLogWriteContext passes in every row.
    uint16_t expected[7];
  } rows[] = {
      {0, {0, 0, 0, 0, 0, 0, 0}},
      // The user logbook as the registry makes it.
      {1, {0, 31265, 0, 31265, 0, 0, 0}},
      {2, {31265, 0, 31265, 0, 31265, 31265, 0}},
      // The system logbook and the other registry logbooks.
      {3, {31265, 31265, 31265, 31265, 31265, 31265, 0}},
  };
  for (const auto& row : rows) {
    for (size_t i = 0; i < std::size(ops); ++i) {
      SCOPED_TRACE(std::string(ops[i].name) + " with attributes " + std::to_string(row.attributes));
      // A new logbook for every pair, since a clear, delete or resize that goes through changes or
      // ends the one it was given.
      EventLogHandle h = emptyLogbook("$attr");
      ASSERT_EQ(0, eventLogAttributesSet(h, row.attributes));
      uint32_t before = 0;
      ASSERT_EQ(0, eventLogCurrentRecordIdGet(h, &before));
      // Written after the attributes are set: plain KoLogWrite must succeed under all four values.
      ASSERT_EQ(0, KoLogWrite(h, 1, 1, nullptr, 0, "kept"));
      EXPECT_EQ(row.expected[i], ops[i].op(h));
      // Looked up by name, because h no longer serves after a successful delete or resize; a
      // resize gives the logbook a new handle.
      EventLogHandle left = eventLogHandleGet("$attr");
      if (row.expected[i]) {
        // Refused: the logbook is untouched.
        ASSERT_EQ(h, left);
        uint32_t last = 0;
        ASSERT_EQ(0, eventLogCurrentRecordIdGet(h, &last));
        // Still 1 means that neither a refused clear removed the record nor a refused write added
        // one.
        EXPECT_EQ(1u, last);
      }
      // The name must be free before the next round creates "$attr" again. After a successful
      // delete there is nothing left to destroy. eventLogDestroy has to work even with attributes
      // 3 set.
      if (left) {
        ASSERT_EQ(0, eventLogDestroy(left));
      }
    }
  }
}

TEST_F(KoLogTest, RegistryLogbooksCarryTheirProtection) {
  configure({{"KOLOGSYS", 8192, 0}, {"KOLOGUSR", 8192, 1}});
  ASSERT_EQ(0, eventLogLoad(0));
  // The small numbers 0 and 1 are taken in place of handles and lead to the predefined logbooks.
  // Logbook 0 behaves like attributes 3 and refuses both clears; logbook 1 behaves like attributes
  // 1 and refuses only the ExtContext one.
  EXPECT_EQ(31265, KoLogClear(0));
  EXPECT_EQ(31265, KoLogClearExtContext(0));
  EXPECT_EQ(31265, KoLogClearExtContext(1));
  EXPECT_EQ(0, KoLogClear(1));
  uint32_t last = 0;
  ASSERT_EQ(0, KoLogInfoGet(1, nullptr, nullptr, &last, nullptr));
  EXPECT_EQ(1u, last);  // only "cleared log data" is left
}

TEST_F(KoLogTest, MemoryTypeCodesAndPersistenceMapBothWays) {
  const struct {
    uint32_t code;
    uint32_t memType;
    // KoLogCreate takes a memory type code and eventLogPersistenceGet answers with 0 to 3. Codes
    // outside the known ones, here 7 and 240, end up as 65 with persistence 3, and the information
    // calls then report 65, not the code given.
    uint32_t persistence;
  } cases[] = {{0, 0, 0}, {2, 2, 1}, {3, 3, 2}, {65, 65, 3}, {7, 65, 3}, {240, 65, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EventLogHandle h = 0;
    ASSERT_EQ(0, KoLogCreate("$mapped", 4096, c.code, &h));
    // 99 is not an expected value in any row, so an output left unwritten fails the check.
    uint32_t memType = 99, persistence = 99, size = 0, version = 0, last = 0;
    ASSERT_EQ(0, KoLogInfoGet(h, &size, &memType, &last, &version));
    EXPECT_EQ(c.memType, memType);
    EXPECT_EQ(4096u, size);
    EXPECT_EQ(0x1020u, version);
    EXPECT_EQ(1u, last);  // "log module <$mapped> created"
    ASSERT_EQ(0, eventLogPersistenceGet(h, &persistence));
    EXPECT_EQ(c.persistence, persistence);
    EventLogHandle found = 0;
    // The name is found with a leading "::" although it was created without one, and outputs of no
    // interest may be null.
    ASSERT_EQ(0, KoLogGetInfo("::$mapped", nullptr, &memType, nullptr, nullptr, &found));
    EXPECT_EQ(h, found);
    // Frees the name, as each row creates "$mapped" anew.
    ASSERT_EQ(0, KoLogDelete(h));
  }
  EventLogHandle h = 0;
  // eventLogCreate takes the persistence itself, not a memory type code, and refuses a value above
  // 3 instead of mapping it.
  EXPECT_EQ(31248, eventLogCreate("$bad", 4096, 4, &h));
  EXPECT_EQ(31245, KoLogGetInfo("$none", nullptr, nullptr, nullptr, nullptr, &h));
  EXPECT_EQ(0u, h);
  EXPECT_EQ(31245, KoLogHandleGet("$none", &h));
  EXPECT_EQ(31244, KoLogInfoGet(3, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(KoLogTest, AResizeKeepsTheRecordsUnderANewHandle) {
  EventLogHandle h = predefined("$grow", 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, KoLogWrite(h, 1, 10 + i, nullptr, 0, "before"));
  EventLogHandle fresh = 0;
  // The logbook is named by its index 0 here, so the resize has to move the index to the new
  // handle as well; the last check of this test asks for that.
  ASSERT_EQ(0, KoLogResize(0, 16384, &fresh));
  ASSERT_NE(0u, fresh);
  // The old handle is dead after the resize, so a caller that kept it must take the one returned.
  EXPECT_EQ(31244, KoLogInfoGet(h, nullptr, nullptr, nullptr, nullptr));
  uint32_t size = 0, code = 0;
  ASSERT_EQ(0, KoLogInfoGet(fresh, &size, nullptr, nullptr, nullptr));
  EXPECT_EQ(16384u, size);
  // Record ids survive the move: the codes were 10, 11 and 12, so id 2 must hold 11. Status 0
  // instead of 31258 shows that id 2 is not the oldest and record 1 came along too.
  ASSERT_EQ(0, eventLogRead(fresh, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code, nullptr,
                            nullptr));
  EXPECT_EQ(11u, code);
  EXPECT_EQ(fresh, eventLogIdToHandle(0));
}

TEST_F(KoLogTest, ContextWritesTakeTheirTimeAndTaskAndRefuseABadClock) {
  EventLogHandle h = emptyLogbook("$ctx");
  RtkRtcTime t = when();
  ASSERT_EQ(0, KoLogWriteContext(h, 9, 77, "Caller", &t, nullptr, 0, "x"));
  uint32_t seconds = 0, nanoseconds = 0, severity = 0, code = 0;
  // The only record is also the oldest, so a successful read ends with 31258.
  ASSERT_EQ(31258, eventLogRead(h, 1, nullptr, nullptr, &seconds, &nanoseconds, nullptr, nullptr, nullptr, &code,
                                &severity, nullptr));
  EXPECT_EQ(kWhen, seconds);
  // 9 milliseconds and 10 microseconds: 9 * 1000000 + 10 * 1000 = 9010000.
  EXPECT_EQ(9010000u, nanoseconds);
  EXPECT_EQ(3u, severity);  // legacy type 9: anything else is 3
  char task[8] = {};
  uint32_t length = 0;
  ASSERT_EQ(0, eventLogObjectIdRead(h, 1, sizeof task, task, &length));
  EXPECT_STREQ("Caller", task);
  // The length counts the terminator: six letters and one zero byte.
  EXPECT_EQ(7u, length);
  // Read into too little room: cut, terminated, and said so.
  ASSERT_EQ(31254, eventLogObjectIdRead(h, 1, 4, task, &length));
  EXPECT_STREQ("Cal", task);
  EXPECT_EQ(31255, eventLogObjectIdRead(h, 1, 4, nullptr, &length));
  // A clock record the calendar does not have is refused, not rolled over.
  RtkRtcTime bad = when();
  bad.month = 13;
  EXPECT_EQ(31248, KoLogWriteContext(h, 1, 1, "Caller", &bad, nullptr, 0, "x"));
  bad = when();
  bad.millisecond = 1000;
  EXPECT_EQ(31248, KoLogWriteExtContext(h, 1, 1, "Caller", &bad, nullptr, 0, "x"));
  uint32_t last = 0;
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(h, &last));
  // Neither of the two refused writes left a record behind.
  EXPECT_EQ(1u, last);
}

TEST_F(KoLogTest, AttributeMasksAndTheOtherControlValues) {
  EventLogHandle h = predefined("$values", 0);
  uint32_t attributes = 9;
  ASSERT_EQ(0, eventLogAttributesSet(0, 0x8003));
  // Clearing takes a mask of the bits to remove: 0x8003 without 0x0001 leaves 0x8002. The set
  // above goes through index 0 and the clear through the handle, and both reach the same logbook.
  ASSERT_EQ(0, eventLogAttributesClear(h, 0x0001));
  ASSERT_EQ(0, eventLogAttributesGet(h, &attributes));
  EXPECT_EQ(0x8002u, attributes);
  // The attributes are 16 bits wide; a mask beyond that is refused as a whole, and the value read
  // next is unchanged.
  EXPECT_EQ(31267, eventLogAttributesSet(h, 0x10000));
  EXPECT_EQ(31267, eventLogAttributesClear(h, 0x10000));
  ASSERT_EQ(0, eventLogAttributesGet(h, &attributes));
  EXPECT_EQ(0x8002u, attributes);
  // A negative zone checks that the sign survives the read.
  control(h).TimeZone = -300;
  int16_t zone = 0, dst = 7;
  uint32_t version = 0;
  ASSERT_EQ(0, eventLogTimeZoneGet(0, &zone, &dst));
  EXPECT_EQ(-300, zone);
  EXPECT_EQ(0, dst);
  ASSERT_EQ(0, eventLogVersionGet(h, &version));
  EXPECT_EQ(0x1020u, version);
  // An address inside the handle record is no handle.
  const EventLogHandle stale = h + 1;
  EXPECT_EQ(31244, eventLogAttributesGet(stale, &attributes));
  EXPECT_EQ(31244, eventLogVersionGet(stale, &version));
  EXPECT_EQ(31244, eventLogTimeZoneGet(stale, &zone, &dst));
  EXPECT_EQ(31244, eventLogPersistenceGet(stale, &version));
}

TEST_F(KoLogTest, TheIdAfterTheLastPossibleOneIsOne) {
  EventLogHandle h = emptyLogbook("$ids");
  // Only the control block's id range decides these answers.
  control(h).FirstId = 0xFFFFFFF0u;
  // The range now wraps: 0xFFFFFFF0 to 0xFFFFFFFF, then 1 to 5, with 0 left out as it is no record
  // id. First being greater than last is therefore valid, and a plain comparison of ids would give
  // wrong answers.
  control(h).LastId = 5;
  uint32_t next = 0;
  ASSERT_EQ(0, eventLogNextRecordIdGet(h, 0xFFFFFFFFu, &next));
  EXPECT_EQ(1u, next);
  ASSERT_EQ(0, eventLogPreviousRecordIdGet(h, 1, &next));
  EXPECT_EQ(0xFFFFFFFFu, next);
  // Id 5 exists but has nothing after it, 6 lies outside the range, and the first id has nothing
  // before it; the status is the same for all three.
  EXPECT_EQ(31256, eventLogNextRecordIdGet(h, 5, &next));
  EXPECT_EQ(31256, eventLogNextRecordIdGet(h, 6, &next));
  EXPECT_EQ(31256, eventLogPreviousRecordIdGet(h, 0xFFFFFFF0u, &next));
}

TEST_F(KoLogTest, TextAndBlobWritesGiveTheirPayloadKinds) {
  EventLogHandle h = emptyLogbook("$kinds");
  const uint8_t bytes[2] = {1, 2};
  EvBlob* blob = evblobCreate(nullptr, 0, 2);
  ASSERT_NE(nullptr, blob);
  ASSERT_TRUE(evblobAddUint16(blob, 0x1234));
  // The formatted text goes in first with its terminator and the binary bytes follow: "7-x" and a
  // zero are 4 bytes, plus 2, gives the length 6 and kind 3.
  ASSERT_EQ(0, eventLogWriteTextBinary(h, 0x40000001u, bytes, 2, "%d-%s", 7, "x"));
  ASSERT_EQ(0, eventLogWriteTextBinary(h, 0x40000002u, nullptr, 0, "plain"));
  // With no format there is no text part at all, not even a terminator, so the kind is 0 and the
  // length 2.
  ASSERT_EQ(0, eventLogWriteTextBinary(h, 0x40000003u, bytes, 2, nullptr));
  ASSERT_EQ(0, eventLogWriteBlob(h, 0x80000004u, blob));
  ASSERT_EQ(0, eventLogWriteText(h, 0x40000005u, "n=%u", 42u));
  ASSERT_EQ(0, eventLogWriteAscii(h, 0x40000006u, "ascii"));
  const struct {
    uint32_t kind, length;
    const char* payload;
  } expected[] = {{3, 6, "7-x\0\1\2"},        {1, 6, "plain"}, {0, 2, "\1\2"},
                  {2, 4, "\x42\x34\x12\xff"}, {1, 5, "n=42"},  {1, 6, "ascii"}};
  for (uint32_t id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    uint32_t eventId = 0, kind = 9, length = 0, severity = 9;
    // Record 1 is the oldest and reads with 31258, the later ones with 0; the upper bound lets
    // both through.
    ASSERT_LE(
        eventLogRead(h, id, &eventId, nullptr, nullptr, nullptr, &kind, &length, nullptr, nullptr, &severity, nullptr),
        31258);
    // The severity is the top two bits of the event id: 0x40000001 gives 1 and 0x80000004 gives 2.
    EXPECT_EQ(eventId >> 30, severity);
    EXPECT_EQ(expected[id - 1].kind, kind);
    ASSERT_EQ(expected[id - 1].length, length);
    uint8_t payload[16] = {};
    ASSERT_EQ(0, eventLogBinaryDataRead(h, id, sizeof payload, payload, &length));
    // Compared by length, since the payloads hold zero bytes in the middle.
    EXPECT_EQ(0, std::memcmp(expected[id - 1].payload, payload, length));
  }
  EXPECT_EQ(31248, eventLogWriteBlob(h, 1, nullptr));
  evblobDestroy(blob);
}

}  // namespace
