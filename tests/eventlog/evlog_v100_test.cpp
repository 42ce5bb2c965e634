// The legacy v100 read forms, byte for byte, and how the reads end.
#include <vector>

#include "kolog_fixture.h"

namespace {

// Gives n zero bytes as "00 " each, blank included. golden() drops whatever is not a hex digit, so
// pieces may be joined with or without a blank between them; z(3) adds exactly six digits to the
// vector.
std::string z(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "00 ";
  return out;
}

const uint8_t kThree[3] = {0xA1, 0xA2, 0xA3};
const uint8_t kZeroOne[2] = {0x00, 0x01};

class V100Test : public KoLogTest {
 protected:
  // Three legacy records of known content at 06:07:08, :09 and :10 UTC.
  EventLogHandle threeRecords() {
    // Index 0 matters here: KoLogReadEntry takes no handle, so the record tests reach this logbook
    // through its place as predefined logbook 0.
    EventLogHandle h = predefined("$v100", 0);
    RtkRtcTime t1 = when(8), t2 = when(9), t3 = when(10);
    // The three writes cover both payload parts, text alone and binary alone, and get the ids 1, 2
    // and 3 because the logbook starts empty. The golden vectors depend on this order and on the
    // lengths, so a changed text or task name shifts the expected bytes.
    EXPECT_EQ(0, KoLogWriteContext(h, 2, 0x1234, "TaskA", &t1, kThree, 3, "hi"));
    EXPECT_EQ(0, KoLogWriteContext(h, 4, 0xBEEF, "TaskB", &t2, nullptr, 0, "second"));
    // Binary data alone, with a zero byte that must not be taken for a text end.
    EXPECT_EQ(0, KoLogWriteContext(h, 1, 7, "TaskC", &t3, kZeroOne, 2, nullptr));
    return h;
  }
};

TEST_F(V100Test, SeveralRecordsArePackedNewestFirstInLocalTime) {
  EventLogHandle h = threeRecords();
  // The zone counts minutes and is added to the seconds of the packed read: 60 turns 0x65E6B68C
  // (06:07:08 UTC) into 0x65E6C49C, which is 3600 more. The nanoseconds stay 9010000, bytes 50 7b
  // 89 00.
  control(h).TimeZone = 60;
  uint8_t buffer[400] = {};
  uint32_t bytes = 0, records = 0, required = 0;
  ASSERT_EQ(0, KoLogRead(h, 3, buffer, sizeof buffer, 3, &bytes, &records, &required));
  EXPECT_EQ(3u, records);
  // An entry is an 88-byte header followed at once by its payload, without padding. The third word
  // is the stored size of the next older record, its TotalLength plus 4: 95 + 4 = 99 (0x63) in id
  // 3, 94 + 4 = 98 (0x62) in id 2, and 0 in id 1, which has none before it.
  const std::string expected = golden(
      // id 3: TotalLength 90, PayloadLength 2 (binary), text 0, kind 0, severity 1
      "78 56 ad de 03 00 00 00 63 00 00 00 5a 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00"
      "9e c4 e6 65 50 7b 89 00 01 00 00 00 07 00 00 00 54 61 73 6b 43" + z(31) + z(8) + "00 01"
      // id 2: TotalLength 95, binary 0, text 7, kind 1, severity 4 stays 4
      "78 56 ad de 02 00 00 00 62 00 00 00 5f 00 00 00 00 00 00 00 07 00 00 00 00 00 01 00"
      "9d c4 e6 65 50 7b 89 00 04 00 00 00 ef be 00 00 54 61 73 6b 42" + z(31) + z(8) +
      "73 65 63 6f 6e 64 00"
      // id 1: TotalLength 94, binary 3 then text 3, kind 3, severity 2
      "78 56 ad de 01 00 00 00 00 00 00 00 5e 00 00 00 03 00 00 00 03 00 00 00 00 00 03 00"
      "9c c4 e6 65 50 7b 89 00 02 00 00 00 34 12 00 00 54 61 73 6b 41" + z(31) + z(8) +
      "a1 a2 a3 68 69 00");
  // 90 + 95 + 94 = 279. It is an ASSERT because the hex comparison below uses this length.
  ASSERT_EQ(279u, bytes);
  EXPECT_EQ(expected, hexOf(buffer, bytes));
}

TEST_F(V100Test, TheShortFormKeepsUtcAndCarriesOnlyAFourByteBinary) {
  EventLogHandle h = threeRecords();
  control(h).TimeZone = 60;  // not applied to single-record reads
  uint8_t entry[KOLOG_V100_SHORT_MAX] = {};
  RtkRtcTime time{};
  uint32_t bytes = 0, records = 0, required = 0;
  // The oldest record gives status 0 here, while KoLogReadExtContext answers 31258 for it.
  ASSERT_EQ(0, KoLogReadEntry(1, entry, sizeof entry, &time, &bytes, &records, &required));
  EXPECT_EQ(1u, records);
  // 88 header bytes, a binary part that takes 4 bytes whatever was stored, and "hi" with its
  // terminator: 88 + 4 + 3 = 95.
  ASSERT_EQ(95u, bytes);
  // The 3-byte binary is not 4 bytes long, so zeros stand in its place. The header still describes
  // the stored record: TotalLength 94 and kind 3 as before, but the lengths read 6 and 0, the
  // whole payload in one field, where the packed read splits them into 3 and 3.
  EXPECT_EQ(golden("78 56 ad de 01 00 00 00 00 00 00 00 5e 00 00 00 06 00 00 00 00 00 00 00 00 00 03 00"
                   "8c b6 e6 65 50 7b 89 00 02 00 00 00 34 12 00 00 54 61 73 6b 41" +
                   z(31) + z(8) + "00 00 00 00 68 69 00"),
            hexOf(entry, bytes));
  EXPECT_EQ(2024, time.year);
  EXPECT_EQ(3, time.month);
  EXPECT_EQ(5, time.day);
  EXPECT_EQ(2, time.weekday);  // a Tuesday
  EXPECT_EQ(6, time.hour);
  EXPECT_EQ(7, time.minute);
  EXPECT_EQ(8, time.second);
  EXPECT_EQ(9, time.millisecond);
  EXPECT_EQ(10, time.microsecond);

  // A text longer than 32 bytes is cut there; a 4-byte binary is carried.
  const uint32_t info = 0x11223344;
  ASSERT_EQ(0, KoLogWrite(h, 1, 1, &info, 4, "0123456789abcdefghijklmnopqrstuvwxyz"));
  // The write above got id 4, as three records were there before it.
  ASSERT_EQ(0, KoLogReadEntry(4, entry, sizeof entry, &time, &bytes, &records, &required));
  ASSERT_EQ(KOLOG_V100_SHORT_MAX, bytes);
  // The 4-byte value lies right behind the header at offset 88 in little-endian order, so
  // 0x11223344 starts with 44.
  EXPECT_EQ("44 33 22 11", hexOf(entry + 88, 4));
  // The ten digits and the letters a to v make the 32 characters kept. The string is built with an
  // explicit length so that the check needs no terminator in the entry.
  EXPECT_EQ("0123456789abcdefghijklmnopqrstuv", std::string(reinterpret_cast<char*>(entry + 92), 32));
}

TEST_F(V100Test, AnEventIdRecordReadsAsThePlaceholder) {
  EventLogHandle h = predefined("$v100", 0);
  control(h).TimeZone = 60;
  const uint32_t at[2] = {kWhen, 5};
  uint32_t id = 0;
  // A record written with an event id, a blob payload and time {seconds, nanoseconds} has no
  // legacy code or text, so the legacy reads replace its content and answer 31257.
  ASSERT_EQ(0, eventLogWrite(h, 0x80010005u, 1, at, EVLOG_KIND_BLOB, 1, "\xff", "TaskE", &id));
  // The record's time, id and kind 2 survive, while severity becomes 3, the code 31291 (3b 7a) and
  // the task "EventLogSystem" in place of "TaskE". Its payload is dropped, so TotalLength is the
  // bare header, 88 (0x58). The 14 name bytes and 22 zeros fill the same 36-byte task field as 5
  // and 31 do for "TaskA".
  const std::string placeholder = golden(
      "78 56 ad de 01 00 00 00 00 00 00 00 58 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00"
      "9c c4 e6 65 05 00 00 00 03 00 00 00 3b 7a 00 00 45 76 65 6e 74 4c 6f 67 53 79 73 74 65 6d" +
      z(22) + z(8));
  uint8_t buffer[200] = {};
  uint32_t bytes = 0, records = 0, required = 0;
  ASSERT_EQ(31257, KoLogRead(h, id, buffer, sizeof buffer, 1, &bytes, &records, &required));
  ASSERT_EQ(88u, bytes);
  EXPECT_EQ(placeholder, hexOf(buffer, bytes));

  // The single-record reads give the same header in UTC, also 31257.
  uint8_t header[88] = {};
  RtkRtcTime time{};
  char text[8] = "x";
  ASSERT_EQ(31257, KoLogReadExtContext(h, id, 0, header, &time, nullptr, 0, text, sizeof text));
  EXPECT_EQ(3, header[36]);
  // The code is put together from its two low bytes, low byte first: 0x3B | 0x7A << 8 = 31291.
  EXPECT_EQ(31291, header[40] | header[41] << 8);
  EXPECT_EQ(0x8c, header[28]);  // UTC seconds
  EXPECT_EQ(8, time.second);
  EXPECT_EQ(31257, KoLogReadEntry(id, buffer, sizeof buffer, &time, &bytes, &records, &required));
  // The short form adds its 4 binary bytes even to the placeholder, 88 + 4, and there is no text
  // to follow.
  EXPECT_EQ(92u, bytes);
}

struct StopCase {
  const char* name;
  uint32_t from;
  uint32_t size;   // buffer bytes
  uint32_t count;  // records asked for, 0: as many as fit
  uint16_t status;
  uint32_t records;
  // Stored bytes of the records asked for but not delivered, 98 each: with count 3 and two
  // delivered it is 98, with count 2 and none delivered 196. It stays 0 when count is 0, since no
  // number was asked for.
  uint32_t required;
};

TEST_F(KoLogTest, ReadsOfSeveralRecordsEndForTheirReason) {
  EventLogHandle h = predefined("$stops", 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, KoLogWrite(h, 1, 100 + i, nullptr, 0, "rec N"));
  // Each record: 88 + 6 + 4 = 98 bytes stored, a 94-byte v100 entry.
  const StopCase cases[] = {
      {"count reached", 3, 400, 2, 0, 2, 0},
      {"count reached at the oldest", 3, 400, 3, 0, 3, 0},
      {"the oldest record", 3, 400, 5, 31258, 3, 0},
      {"as many as fit, up to the oldest", 2, 400, 0, 31258, 2, 0},
      {"the next entry does not fit", 3, 94 * 2 + 10, 3, 31254, 2, 98},
      {"the next does not fit, nothing asked", 3, 94 + 10, 0, 31254, 1, 0},
      {"not even the first fits", 3, 93, 2, 31254, 0, 196},
      {"not even the first, count 0", 3, 93, 0, 31254, 0, 0},
      {"id not in the logbook", 4, 400, 1, 31256, 0, 0},
      {"a buffer below a header", 3, 87, 1, 31251, 0, 0},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(c.size);
    // The outputs start at 7 so that the rows expecting 0 prove that they are written on a refused
    // read too.
    uint32_t bytes = 7, records = 7, required = 7;
    EXPECT_EQ(c.status, KoLogRead(h, c.from, buffer.data(), c.size, c.count, &bytes, &records, &required));
    EXPECT_EQ(c.records, records);
    EXPECT_EQ(c.records * 94, bytes);
    EXPECT_EQ(c.required, required);
    // The entries delivered are the newest first from `from`.
    for (uint32_t i = 0; i < records; ++i) {
      EventLogRecord e;
      // Entries follow each other every 94 bytes, so the second one is not aligned for 32-bit
      // fields; the header is copied out instead of being read in place.
      std::memcpy(&e, buffer.data() + i * 94, sizeof e);
      EXPECT_EQ(c.from - i, e.RecordId);
      // Ids start at 1 and codes at 100, so id n holds code 99 + n: from 3 with i = 1 gives id 2
      // and code 101.
      EXPECT_EQ(100 + c.from - 1 - i, e.Code);
    }
  }
  uint8_t buffer[100];
  EXPECT_EQ(31255, KoLogRead(h, 3, nullptr, 100, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(31244, KoLogRead(7, 3, buffer, sizeof buffer, 1, nullptr, nullptr, nullptr));
}

TEST_F(KoLogTest, TheExtendedReadSplitsTextAndBinaryAndSaysWhatDidNotFit) {
  EventLogHandle h = emptyLogbook("$ext");
  RtkRtcTime t = when();
  // The same record is written twice because the oldest one always ends with 31258; the other
  // outcomes are tried on id 2, where that status does not get in the way.
  ASSERT_EQ(0, KoLogWriteContext(h, 2, 55, "TaskX", &t, kThree, 3, "hello"));
  ASSERT_EQ(0, KoLogWriteContext(h, 2, 56, "TaskX", &t, kThree, 3, "hello"));
  struct Case {
    const char* name;
    uint32_t id, binarySize, textSize;
    uint16_t status;
    const char* text;
  } cases[] = {
      {"everything fits", 2, 3, 6, 0, "hello"},
      {"the oldest", 1, 3, 6, 31258, "hello"},
      {"text cut", 2, 3, 4, 31260, "hel"},
      {"binary too small", 2, 2, 6, 31259, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t header[88] = {}, binary[3] = {};
    char text[6] = {};
    RtkRtcTime time{};
    ASSERT_EQ(c.status, KoLogReadExtContext(h, c.id, 0, header, &time, binary, c.binarySize, text, c.textSize));
    EXPECT_STREQ(c.text, text);
    // Only binarySize bytes are compared: with room for 2, the first two bytes still arrive
    // although the status is 31259.
    EXPECT_EQ(0, std::memcmp(kThree, binary, c.binarySize));
    EventLogRecord e;
    std::memcpy(&e, header, sizeof e);
    EXPECT_EQ(c.id, e.RecordId);
    // The header gives the stored size, 3 binary and 6 text bytes, also where the caller's buffers
    // took less.
    EXPECT_EQ(88u + 9u, e.TotalLength);
    EXPECT_EQ(kWhen, e.Seconds);
    EXPECT_EQ(7, time.minute);
  }
  uint8_t header[88];
  EXPECT_EQ(31256, KoLogReadExtContext(h, 3, 0, header, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_EQ(31255, KoLogReadExtContext(h, 2, 0, nullptr, nullptr, nullptr, 0, nullptr, 0));
}

TEST_F(KoLogTest, TheLegacyErrorRecordGoldenBytes) {
  EventLogHandle h = predefined("$kologsys", 0);
  RtkRtcTime t = when();
  const uint32_t info = 0xA1B2C3D4;
  ASSERT_EQ(0, KoLogWriteContext(h, 0, 0x1234, "TaskA", &t, &info, 4, "ER text"));
  const uint8_t* record = nullptr;
  ASSERT_EQ(0, ER_read(0, &record));
  // The code and the 4-byte info stand high byte first, unlike in the v100 forms, and the task
  // name is cut to four characters, "Task". Type 0 shows as 1 in byte 15, and the text follows
  // from byte 16.
  EXPECT_EQ(golden("12 34 a1 b2 c3 d4 54 61 73 6b 30 65 30 e4 00 01 45 52 20 74 65 78 74 00" + z(24)),
            hexOf(record, ER_RECORD_SIZE));
  // ER_read2 keeps a record of its own.
  ASSERT_EQ(0, KoLogWrite(h, 2, 0x4321, &info, 4, "later"));
  const uint8_t* second = nullptr;
  // The index counts back from the newest record, so 1 is now the record that was 0 before the
  // second write. The first pointer still shows the old content until ER_read is called again.
  ASSERT_EQ(0, ER_read2(1, &second));
  EXPECT_NE(record, second);
  EXPECT_EQ(0, std::memcmp(record, second, ER_RECORD_SIZE));
  ASSERT_EQ(0, ER_read(0, &record));
  EXPECT_EQ("43 21", hexOf(record, 2));
  EXPECT_EQ(2, record[15]);
}

}  // namespace

namespace {

TEST_F(KoLogTest, ADamagedRecordMetWhileReadingClearsTheLogbook) {
  EventLogHandle h = emptyLogbook("$broken");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, KoLogWrite(h, 1, 100 + i, nullptr, 0, "rec N"));
  // Record 2 starts 98 bytes in; its start magic goes.
  evlogStateOf(h)->ring.data[98] = 0;
  uint8_t buffer[400];
  uint32_t bytes = 0, records = 0;
  // The read goes from id 3 downwards, so the damage at id 2 is met after one entry has been
  // copied. That entry stays delivered, and the status tells of the damage.
  EXPECT_EQ(31257, KoLogRead(h, 3, buffer, sizeof buffer, 3, &bytes, &records, nullptr));
  EXPECT_EQ(1u, records);  // the newest was delivered before the damage
  uint32_t last = 0, code = 0;
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(h, &last));
  // Clearing restarts the ids, and the one record left is the logbook's own note about the damage.
  // Being the oldest as well, it reads with 31258 below.
  ASSERT_EQ(1u, last);
  char text[40] = {};
  uint8_t header[88];
  ASSERT_EQ(31258, KoLogReadExtContext(h, 1, 0, header, nullptr, nullptr, 0, text, sizeof text));
  std::memcpy(&code, header + 40, 4);
  EXPECT_EQ(31293u, code);
  EXPECT_STREQ("wrong log data (read records)", text);
}

}  // namespace
