// The echo of logbook writes, read back from the front-end status ring as
// the loader reads it.
#include <cstdio>
#include <string>
#include <vector>

#include "eventlog/eventlog.h"
#include "evlog_store_fixture.h"
#include "support/time_record.h"
#include "tools/loader/loader_ring.h"

namespace {

// Gives each test its own time record with a status ring in it, from which the echoed lines are
// taken back and compared as whole strings.
class EvlogEcho : public EvlogStoreTest {
 protected:
  void SetUp() override {
    // The ring comes before the base set-up, so that whatever is echoed from then on finds it
    // ready.
    ASSERT_TRUE(loaderRingSetup(record_.operator->(), 16));
    EvlogStoreTest::SetUp();
  }
  // Empties the ring as it reads: each call returns only the lines sent since the one before, so a
  // test must take or discard earlier lines before it compares.
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    EXPECT_TRUE(loaderRingTake(record_.operator->(), &lines));
    return lines;
  }
  EventLogHandle createSystemLog() {
    EventLogHandle h = 0;
    EXPECT_EQ(0, eventLogCreate("$kologsys", 8192, 3, &h));
    take();  // the creation record's line
    return h;
  }
  // Builds the lpBin text the echo prints for a pointer: 0x and at least eight lowercase hex
  // digits, padded with zeros.
  static std::string address(const void* p) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return text;
  }

  testsupport::ScopedTimeRecord record_;
};

TEST_F(EvlogEcho, AnEventIdWriteIsOneLineWithItsSeverityFacilityAndCode) {
  EventLogHandle h = createSystemLog();
  uint32_t id = 0;
  // The id splits into severity, facility and code: the top two bits of 0xC0302CEC are 3 (ERROR),
  // 0x030 is 48 and 0x2CEC is 11500. The whole id is printed as a signed number, hence the minus
  // sign.
  ASSERT_EQ(0, eventLogWrite(h, 0xC0302CECu, 0, nullptr, 0, 0, nullptr, "TC#1", &id));
  EXPECT_EQ(take(), std::vector<std::string>{
                        "log: $kologsys:EventID -1070584596 (ERROR, 48, 11500), lpBin=0x00000000, \"TC#1\", \"\""});
  const uint8_t blob[] = {0x44, 1, 0, 0, 0, 0xFF};
  ASSERT_EQ(0, eventLogWrite(h, 0x40302904u, 0, nullptr, 2, sizeof blob, blob, "Worker", &id));
  EXPECT_EQ(take(), std::vector<std::string>{"log: $kologsys:EventID 1076898052 (INFO, 48, 10500), lpBin=" +
                                             address(blob) + ", \"Worker\", \"\""})
      << "a blob is no text";
}

TEST_F(EvlogEcho, ALegacyWriteShowsItsSeverityAndCodeAsAnEventId) {
  EventLogHandle h = createSystemLog();
  // The legacy type becomes the top two bits and only the low 16 bits of the code remain: 0x12345
  // is cut to 0x2345, which is 9029, and with INFO gives 1073741824 + 9029 = 1073750853. Type 4
  // becomes SUCCESS, which adds nothing to the code.
  struct Case {
    uint32_t legacyType, code;
    const char* line;
  } cases[] = {
      {2, 31280, "EventID -2147452368 (WARNING, 0, 31280)"},
      {1, 0x12345, "EventID 1073750853 (INFO, 0, 9029)"},
      {4, 7, "EventID 7 (SUCCESS, 0, 7)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, KoLogWrite(h, c.legacyType, c.code, nullptr, 0, "legacy text"));
    EXPECT_EQ(take(), std::vector<std::string>{std::string("log: $kologsys:") + c.line +
                                               ", lpBin=0x00000000, \"Unknown task context\", \"legacy text\""});
  }
}

TEST_F(EvlogEcho, AQueuedWriteNamesThePredefinedLogbookItWillReach) {
  // This test creates no logbook, so the echo has to pick the name from the index alone. Index 1
  // keeps the user logbook's name although that logbook is missing too.
  ASSERT_EQ(0, KoLogWrite(1, 1, 778, nullptr, 0, "to user"));
  ASSERT_EQ(0, KoLogWrite(5, 3, 777, nullptr, 0, "to five"));
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "log: $kologusr:EventID 1073742602 (INFO, 0, 778), lpBin=0x00000000, \"Boot\", \"to user\"",
                        "log: $kologsys:EventID -1073741047 (ERROR, 0, 777), lpBin=0x00000000, \"Boot\", \"to five\""}))
      << "a missing logbook above 1 goes to the system logbook";
}

TEST_F(EvlogEcho, ATextPayloadWithoutTextIsShownUpToItsLength) {
  EventLogHandle h = createSystemLog();
  const char unterminated[5] = {'h', 'e', 'l', 'l', 'o'};
  uint32_t id = 0;
  // The array has no closing zero, so the given length of 5 is what ends the shown text. In the
  // second write the zero after "short" ends it before the length of 11 is used up.
  ASSERT_EQ(0, eventLogWrite(h, 0x40000001u, 0, nullptr, 1, sizeof unterminated, unterminated, "T", &id));
  const char terminated[] = "short\0tail";
  ASSERT_EQ(0, eventLogWrite(h, 0x40000002u, 0, nullptr, 3, sizeof terminated, terminated, "T", &id));
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "log: $kologsys:EventID 1073741825 (INFO, 0, 1), lpBin=" + address(unterminated) +
                            ", \"T\", \"hello\"",
                        "log: $kologsys:EventID 1073741826 (INFO, 0, 2), lpBin=" + address(terminated) +
                            ", \"T\", \"short\""}));
}

TEST_F(EvlogEcho, ALongTextFillsTheRingSlotAndNoMore) {
  EventLogHandle h = createSystemLog();
  std::string text(300, 'T');
  ASSERT_EQ(0, KoLogWrite(h, 1, 1, nullptr, 0, text.c_str()));
  std::string line = "$kologsys:EventID 1073741825 (INFO, 0, 1), lpBin=0x00000000, \"Unknown task context\", \"" +
                     text + "\"";
  // The slot holds 255 characters after "log: ". The part before the text takes 86 of them, so 169
  // of the 300 letters remain and the closing quote is lost.
  EXPECT_EQ(take(), std::vector<std::string>{"log: " + line.substr(0, 255)});
}

TEST_F(EvlogEcho, EchoOffSendsNothingAndFailedWritesNeverEcho) {
  EventLogHandle h = createSystemLog();
  // evlogSetEcho answers the previous setting: 1 here because the echo starts switched on, then 0,
  // then 1 again.
  EXPECT_EQ(1, evlogSetEcho(0));
  ASSERT_EQ(0, KoLogWrite(h, 1, 1, nullptr, 0, "quiet"));
  EXPECT_EQ(take(), std::vector<std::string>{});
  EXPECT_EQ(0, evlogSetEcho(1));
  EXPECT_EQ(1, evlogSetEcho(1));
  std::vector<uint8_t> tooLarge(16384, 'b');
  EXPECT_NE(0, KoLogWrite(h, 1, 2, tooLarge.data(), uint32_t(tooLarge.size()), "too large"));
  EventLogHandle gone = 0;
  ASSERT_EQ(0, eventLogCreate("$gone", 4096, 3, &gone));
  ASSERT_EQ(0, eventLogDestroy(gone));
  // Discards the lines from creating $gone, so that the empty result below speaks for the write to
  // the destroyed handle.
  take();
  uint32_t id = 0;
  EXPECT_EQ(31244, eventLogWrite(gone, 0x40000001u, 0, nullptr, 0, 0, nullptr, "T", &id));
  EXPECT_EQ(take(), std::vector<std::string>{});
  ASSERT_EQ(0, KoLogWrite(h, 1, 3, nullptr, 0, "loud"));
  EXPECT_EQ(take().size(), 1u);
}

}  // namespace
