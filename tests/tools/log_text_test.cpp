// The parts of a printed logbook line: argument blobs made by the real
// adders (and raw element bytes the adders never write), escaping, hex,
// and UTC times checked against date(1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/eventlog/evblob.h"
#include "support/tool_oracle.h"
#include "tools/log/log_record.h"
#include "tools/log/log_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// logAppendBlob appends, so starting from an empty string lets the comparison cover the whole
// output, separators included.
std::string blobText(const Bytes& blob) {
  std::string out;
  logAppendBlob(&out, blob);
  return out;
}

// The buffer of a blob filled by `fill` through the real adders.
template <typename Fill>
Bytes made(Fill fill) {
  EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
  fill(blob);
  // The bytes are copied out before evblobDestroy, since the address belongs to the blob.
  Bytes bytes(evblobGetAddress(blob), evblobGetAddress(blob) + evblobGetSize(blob));
  evblobDestroy(blob);
  return bytes;
}

TEST(LogText, EveryValueTheAddersWriteIsPrintedByItsKind) {
  const Bytes blob = made([](EvBlob* b) {
    evblobAddUint8(b, 200);
    evblobAddInt8(b, -5);
    evblobAddUint16(b, 65535);
    evblobAddInt16(b, -300);
    // 4000000000 lies above the int32 maximum: taken as signed it would print as -294967296. The
    // uint64 maximum below would likewise print as -1.
    evblobAddUint32(b, 4000000000u);
    evblobAddInt32(b, -7);
    evblobAddUint64(b, 18446744073709551615ull);
    evblobAddInt64(b, -9000000000ll);
    evblobAddFloat(b, 2.5f);
    evblobAddDouble(b, 0.1);
    evblobAddChar(b, 'A');
    evblobAddString(b, "say \"hi\"\n");
    evblobAddQuantity(b, 12.5, 4, nullptr);
    // Unit -1 leaves the bare value, 3, where the quantity above prints as "12.5 unit 4".
    evblobAddQuantity(b, 3, -1, nullptr);
  });
  EXPECT_EQ(
      "200, -5, 65535, -300, 4000000000, -7, 18446744073709551615, -9000000000, 2.5, 0.1, 'A', "
      "\"say \\\"hi\\\"\\n\", 12.5 unit 4, 3",
      blobText(blob));
}

TEST(LogText, AQuantityOfANamedUnitTableShowsTheTableKey) {
  const Bytes blob = made([](EvBlob* b) { evblobAddQuantity(b, 1.5, 7, "units"); });
  char key[16];
  std::snprintf(key, sizeof key, "0x%08lX", static_cast<unsigned long>(evblobUnitTableKey("units")));
  EXPECT_EQ(std::string("1.5 unit 7 table ") + key, blobText(blob));
}

TEST(LogText, RawElementsDecodeToTheirValues) {
  struct Case {
    const char* what;
    // Hand-made element bytes, lead byte first, 0xFF as the end byte. 0x4A 01 02 reads as 0x0102 =
    // 258. In the 0xE4 element the length 7 counts itself (2 bytes), the type 0x8001 (2) and the
    // data (3), hence "3 bytes". Where decoding stops, "rest" counts from the lead byte of the
    // element not taken up to the end of the buffer, so an end byte is counted too.
    Bytes blob;
    std::string expected;
  } cases[] = {
      {"empty blob", {0xFF}, ""},
      {"empty element", {0x00, 0xFF}, "\"\""},
      {"two strings in one element", {0x22, 'a', 0, 'b', 0, 0xFF}, "\"a\", \"b\""},
      {"big-endian uint16", {0x4A, 0x01, 0x02, 0xFF}, "258"},
      {"big-endian int32", {0x4D, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}, "-2"},
      {"big-endian float", {0x5D, 0x40, 0x20, 0x00, 0x00, 0xFF}, "2.5"},
      {"4-byte character, not a float", {0x54, 0xAC, 0x20, 0x00, 0x00, 0xFF}, "U+20AC"},
      {"control character", {0x50, 0x07, 0xFF}, "'\\x07'"},
      // A boolean ends what the decoder takes: the rest is shown as bytes.
      {"boolean before a string", {0x61, 0x21, 'x', 0, 0xFF}, "rest 5 bytes: 61 21 78 00 ff"},
      {"value after a pointer", {0x40, 9, 0x64, 1, 2, 3, 4, 0xFF}, "9, rest 6 bytes: 64 01 02 03 04 ff"},
      {"string without its NUL", {0x21, 'a', 'b'}, "rest 3 bytes: 21 61 62"},
      {"value cut by the end", {0x44, 1, 2}, "rest 3 bytes: 44 01 02"},
      {"no end byte", {0x40, 5, 0x40}, "5, rest 1 bytes: 40"},
      {"structured element of another type", {0xE4, 7, 0, 0x01, 0x80, 0xAA, 0xBB, 0xCC, 0xFF},
       "element 0x8001 3 bytes: aa bb cc"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, blobText(c.blob)) << c.what;
}

TEST(LogText, TextsAreEscapedIntoOneLine) {
  std::string out;
  // The length 15 must match the literal when it is edited. ESC [2J would clear a terminal if it
  // were printed raw; the two UTF-8 bytes of the last letter pass through unescaped.
  logAppendQuoted(&out, std::string_view("a\tb\r\n\x01\x1b[2J\x7f\\\"\xc3\xa9", 15));
  EXPECT_EQ("\"a\\tb\\r\\n\\x01\\x1B[2J\\x7F\\\\\\\"\xc3\xa9\"", out);
  EXPECT_EQ("dir/\\x1B\\n", logEscaped("dir/\x1b\n"));
}

TEST(LogText, HexIsCappedButTellsTheWholeLength) {
  Bytes data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  std::string out;
  logAppendHex(&out, data);
  std::string expected = "40 bytes:";
  // The bytes stop at LOG_HEX_CAP, which must stay below 40 for the dots to appear, while the
  // count in front stays 40.
  for (unsigned i = 0; i < LOG_HEX_CAP; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", i);
    expected += byte;
  }
  EXPECT_EQ(expected + " ...", out);
  out.clear();
  logAppendHex(&out, std::span(data).first(2));
  EXPECT_EQ("2 bytes: 00 01", out);
}

TEST(LogText, TimesAreUtcAsDateTellsThem) {
  // Edges of the calendar: the first and last second of 2000-02-29, 2024-02-29, 2^31, the start of
  // 2100 and the uint32 maximum in 2106. The last one lies behind February 2100, which has no
  // 29th: a plain four-year leap rule would print it a day early.
  const uint32_t seconds[] = {0, 951782400, 951868799, 1700000000, 1709164800, 2147483648u, 4102444800u, 4294967295u};
  for (uint32_t s : seconds) {
    auto oracle = testsupport::runTool("date -u -d @" + std::to_string(s) + " '+%Y-%m-%d %H:%M:%S'");
    ASSERT_TRUE(oracle.has_value());
    std::string out;
    logAppendTime(&out, s, 987654321);
    // The tool's newline is cut off. 987654321 ns must give .987, so the fraction is truncated;
    // rounding would give .988.
    EXPECT_EQ(oracle->substr(0, oracle->size() - 1) + ".987", out) << s;
  }
}

// Headers the writers never make, as damaged or foreign data may hold them.
TEST(LogRecordLine, ThePayloadIsSplitByItsKindWhateverItHolds) {
  struct Case {
    const char* what;
    // The payload kind sits in these flags at EVLOG_FLAG_KIND_SHIFT. EVLOG_FLAG_EVENT_ID makes the
    // line show the severity name and the event id in place of "3 7", the Severity and Code set in
    // the loop.
    uint32_t flags;
    uint32_t eventId;
    std::string task;
    std::string payload;
    std::string expected;
  } cases[] = {
      {"text without its NUL", EVLOG_KIND_TEXT << EVLOG_FLAG_KIND_SHIFT, 0, "T", "no nul", "3 7 [T] \"no nul\""},
      {"bytes behind the text", EVLOG_KIND_TEXT << EVLOG_FLAG_KIND_SHIFT, 0, "T", std::string("a\0\x05", 3),
       "3 7 [T] \"a\" data: 1 bytes: 05"},
      {"text and no binary", EVLOG_KIND_TEXT_BINARY << EVLOG_FLAG_KIND_SHIFT, 0, "T", std::string("a\0", 2),
       "3 7 [T] \"a\""},
      {"unknown kind", 99u << EVLOG_FLAG_KIND_SHIFT, 0, "T", "ab", "3 7 [T] \"\" data: 2 bytes: 61 62"},
      {"exception data", EVLOG_KIND_EXCEPTION << EVLOG_FLAG_KIND_SHIFT, 0, "T", "\x01",
       "3 7 [T] \"\" data: 1 bytes: 01"},
      {"no payload", EVLOG_KIND_BLOB << EVLOG_FLAG_KIND_SHIFT, 0, "T", "", "3 7 [T] \"\""},
      {"task name filling its field", 0, 0, std::string(EVLOG_TASK_NAME_SIZE, 'N'), "",
       "3 7 [" + std::string(EVLOG_TASK_NAME_SIZE, 'N') + "] \"\""},
      {"task name with a newline", 0, 0, "a\nb", "", "3 7 [a\\nb] \"\""},
      {"event id of severity 0", EVLOG_FLAG_EVENT_ID, 0x00010001u, "T", "", "SUCCESS 0x00010001 [T] \"\""},
  };
  for (const Case& c : cases) {
    EventLogRecord header{};
    header.RecordId = 9;
    header.Flags = c.flags;
    header.Severity = 3;
    header.Code = 7;
    header.EventId = c.eventId;
    // Shorter names are ended by the zeroed header. The one of EVLOG_TASK_NAME_SIZE bytes leaves
    // no NUL, so the formatter has to stop at the end of the field. A longer name in the table
    // would overrun it.
    std::memcpy(header.TaskName, c.task.data(), c.task.size());
    std::string line;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.payload.data());
    logFormatRecord(header, std::span(bytes, c.payload.size()), &line);
    EXPECT_EQ("1970-01-01 00:00:00.000 #9 " + c.expected, line) << c.what;
  }
}

}  // namespace
