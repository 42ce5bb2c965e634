/*
 * Drives the debug log from its configuration text to the bytes in its files. A message passes the
 * global switch and its component's level, gets an optional prefix, and is then written at once by
 * a synchronous component or queued by an asynchronous one until the queue is drained. Most tests
 * use real files in a temporary directory and compare them byte for byte; the logbook tests
 * install hooks in place of an event logger. Tests that call debugLogInit() end with
 * debugLogTaskStop().
 */
#include "diagnostics/debuglog/debuglog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/debuglog/debuglog_int.h"
#include "diagnostics/evlog_port.h"
#include "host/host_clock.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"
#include "support/temp_dir.h"

namespace {

// Binary mode keeps CRLF as written. A file that does not exist reads as an empty string, which
// lets a test poll for it.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  // Only the pair CR LF ends a line. A bare line feed stays inside it, which the dump test relies
  // on to count rows.
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  EXPECT_EQ(at, text.size()) << "text after the last line end";
  return lines;
}

// Runs each test in a directory of its own, which is also the runtime's
// root (where "targetConfig.txt" is read) and the debug log's global path.
class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    RtkKernelInit();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    debugLogSetGlobalPath(dir_.path().string().c_str());
    // Tests that do not call debugLogInit() need the log switched on here.
    debugLogEnable();
  }
  // The process leaves the directory before dir_ is destroyed.
  void TearDown() override { std::filesystem::current_path(saved_); }

  std::string file(const std::string& name) { return readFile(dir_.path() / name); }
  // A synchronous file component with defaults, unprefixed.
  void component(const char* name) {
    ASSERT_TRUE(debugLogComponentCreate(name));
    ASSERT_TRUE(debugLogComponentFind(name));
  }

  testsupport::TempDir dir_{"debuglog"};
  std::filesystem::path saved_;
};

TEST_F(DebugLog, TargetConfigEntryWritesItsFileWithCrlfLines) {
  // The fields are name, level, output, format option, synchronity, file name and size. The empty
  // item before the first semicolon is skipped, and "Other" shows that name and level are enough.
  dir_.write("targetConfig.txt", "debugLog = ;Motor 2 file 0 synchron motor.log 64; Other 1\n");
  debugLogInit();
  EXPECT_TRUE(debugLogIsEnabled());
  debugLog("Motor", 2, 10, "m.cpp", "f", "speed %d", 1500);
  // Level 3 is above the component's 2, so the line is dropped.
  debugLog("Motor", 3, 11, "m.cpp", "f", "too detailed");
  debugLog("motor", 1, 12, "m.cpp", "f", "any case");
  EXPECT_EQ(file("motor.log"), "speed 1500\r\nany case\r\n");
  EXPECT_TRUE(debugLogComponentFind("Other"));
  debugLogTaskStop();
}

TEST_F(DebugLog, WithoutTheEntryTheLogIsOffAndOnlyCriticalExists) {
  debugLogInit();
  EXPECT_FALSE(debugLogIsEnabled());
  EXPECT_TRUE(debugLogComponentFind("critical"));
  // debugLogInit() found no entry and switched the log off.
  debugLogEnable();
  // A message for an unknown component is not lost: it goes to "critical" with the component's
  // name in front. Messages sent to "critical" itself get no such addition.
  debugLog("Nobody", 0, 1, "x.c", "f", "lost %s", "motor");
  debugLog("critical", 0, 1, "x.c", "f", "own");
  EXPECT_EQ(file("critical.txt"), "CRITICAL (Nobody): lost motor\r\nown\r\n");
  EXPECT_FALSE(debugLogComponentDelete("critical"));
  debugLogTaskStop();
}

TEST_F(DebugLog, SwitchedOffWritesNothing) {
  component("Quiet");
  debugLogDisable();
  debugLog("Quiet", 1, 1, "q.c", "f", "line");
  const char bytes[4] = {1, 2, 3, 4};
  debugLogDump("Quiet", 1, bytes, sizeof bytes, 1, "q.c", "f");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Quiet.txt"));
}

TEST_F(DebugLog, FileWrapsAtItsMaximumSizeWithoutShrinking) {
  component("Wrap");
  ASSERT_TRUE(debugLogSetFileMaxSize(1, "Wrap"));
  // 100 characters + CRLF: ten lines fill 1020 of the 1024 bytes.
  for (int i = 0; i < 11; ++i) debugLog("Wrap", 1, 1, "w.c", "f", "%02d%098d", i, 0);
  std::string text = file("Wrap.txt");
  // Ten lines of 102 bytes make 1020, and an eleventh would end at 1122, beyond 1024. It starts
  // over at offset 0 and replaces just the first line, so the size stays the same.
  ASSERT_EQ(text.size(), 1020u);
  EXPECT_EQ(text.substr(0, 2), "10") << "the eleventh line went to offset 0";
  EXPECT_EQ(text.substr(102, 2), "01") << "the second line is still there";
}

TEST_F(DebugLog, CsvFileGetsSemicolonsInThePrefix) {
  component("Csv");
  ASSERT_TRUE(debugLogSetFileName("trace.csv", "Csv"));
  ASSERT_TRUE(debugLogSetOutputFile(DEBUGLOG_FMT_COMPONENT | DEBUGLOG_FMT_POSITION, "Csv"));
  // In the prefix the blanks become semicolons while the blank in the message stays. The path is
  // reduced to what follows its last separator, backslash or slash.
  debugLog("Csv", 1, 12, "C:\\src\\io.cpp", "poll", "a b");
  // The separator follows the file name's ending, so renaming the file brings the blanks back.
  ASSERT_TRUE(debugLogSetFileName("trace.txt", "Csv"));
  debugLog("Csv", 1, 12, "src/io.cpp", "poll", "a b");
  EXPECT_EQ(file("trace.csv"), "[Csv;io.cpp:12-poll];a b\r\n");
  EXPECT_EQ(file("trace.txt"), "[Csv io.cpp:12-poll] a b\r\n");
}

TEST_F(DebugLog, SetFileNameContinuesAtTheEndOfAnExistingFile) {
  dir_.write("old.txt", "kept\r\n");
  component("Again");
  ASSERT_TRUE(debugLogSetFileName("old.txt", "Again"));
  debugLog("Again", 1, 1, "a.c", "f", "new");
  EXPECT_EQ(file("old.txt"), "kept\r\nnew\r\n");
  EXPECT_FALSE(debugLogSetFileName("", "Again"));
  // An empty name and one of 133 characters are both refused.
  EXPECT_FALSE(debugLogSetFileName(std::string(133, 'n').c_str(), "Again"));
}

TEST_F(DebugLog, LongLinesAreSplitAndA256CharacterLineIsCut) {
  component("Long");
  ASSERT_TRUE(debugLogSetOutputFile(DEBUGLOG_FMT_COMPONENT, "Long"));
  const std::string prefix = "[Long] ";
  std::string expected;
  // Messages are formatted into 255 characters at most, so only a prefix
  // makes a line longer than 256.
  for (size_t length : {248u, 249u, 250u, 300u}) {
    std::string message(length, 'x');
    for (size_t i = 0; i < length; ++i) message[i] = static_cast<char>('a' + i % 26);
    debugLog("Long", 1, 1, "l.c", "f", "%s", message.c_str());
    std::string kept = message.substr(0, 255);
    std::string whole = prefix + kept;
    if (whole.size() <= 256) {
      expected += whole.substr(0, 255) + "\r\n";
    } else {
      // The first part holds 253 characters plus "..", and 7 of the 253 are prefix, so the second
      // part resumes at message index 246. For 250 characters this leaves indexes 246 to 249,
      // "mnop".
      expected += whole.substr(0, 253) + "..\r\n" + ".." + kept.substr(253 - prefix.size()) + "\r\n";
    }
  }
  std::vector<std::string> lines = crlfLines(file("Long.txt"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[1].size(), 255u) << "a line of exactly 256 characters keeps 255";
  EXPECT_EQ(lines[2].substr(253), "..");
  EXPECT_EQ(lines[3], "..mnop");
  EXPECT_EQ(file("Long.txt"), expected);
}

TEST_F(DebugLog, DumpOf70BytesGivesThreeEntries) {
  component("Dump");
  std::vector<uint8_t> bytes(70);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x30 + i);
  debugLogDump("Dump", 1, bytes.data(), static_cast<uint32_t>(bytes.size()), 1, "d.c", "f");
  std::string text = file("Dump.txt");
  std::vector<std::string> entries = crlfLines(text);
  // A row shows 8 bytes and an entry up to four rows. So 70 bytes give two entries of 32 and one
  // of 6, after the title line.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "Memory dump");
  // Three line feeds separate four rows.
  EXPECT_EQ(std::count(entries[1].begin(), entries[1].end(), '\n'), 3);
  EXPECT_EQ(std::count(entries[2].begin(), entries[2].end(), '\n'), 3);
  char address[16];
  // The dump prints 32 bits of the address, so the expectation is reduced in the same way. Byte 64
  // has the value 0x30 + 64 = 0x70, which is "p".
  std::snprintf(address, sizeof address, "0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&bytes[64])));
  EXPECT_EQ(entries[3], std::string("   ") + address + "  70 71 72 73 74 75         *pqrstu..*");
}

TEST_F(DebugLog, DeletingAComponentWithQueuedLinesFails) {
  // The queue is created without starting the task, so a queued line stays there until this test
  // drains it.
  ASSERT_TRUE(debugLogQueueCreate(4096));
  component("Busy");
  ASSERT_TRUE(debugLogSetSynchronity(0, "Busy"));
  debugLog("Busy", 1, 1, "b.c", "f", "waiting");
  // Deletion is refused while a line of the component is still queued, and succeeds once the queue
  // has been drained.
  EXPECT_FALSE(debugLogComponentDelete("Busy"));
  debugLogQueueDrain();
  EXPECT_EQ(file("Busy.txt"), "waiting\r\n");
  EXPECT_TRUE(debugLogComponentDelete("Busy"));
  EXPECT_FALSE(debugLogComponentFind("Busy"));
}

TEST_F(DebugLog, OverflowingQueueReportsTheMissedLines) {
  // Entries of "line-NN" take 12 + 7 bytes: 26 fit into 512.
  ASSERT_TRUE(debugLogQueueCreate(512));
  // The report about missed lines goes to this component, which has to be created by hand because
  // debugLogInit() is not called.
  component("critical");
  component("Async");
  ASSERT_TRUE(debugLogSetSynchronity(0, "Async"));
  for (int i = 0; i < 30; ++i) debugLog("Async", 1, 1, "a.c", "f", "line-%02d", i);
  // Nothing reaches the file before the drain, so all 30 lines compete for the same queue space.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Async.txt"));
  debugLogQueueDrain();
  std::vector<std::string> lines = crlfLines(file("Async.txt"));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines.front(), "line-00");
  EXPECT_EQ(lines.back(), "line-25");
  EXPECT_EQ(file("critical.txt"), "CRITICAL: 4 packets missed!\r\n");
  // The queue is usable again and the counter starts over.
  debugLog("Async", 1, 1, "a.c", "f", "later");
  debugLogQueueDrain();
  EXPECT_EQ(crlfLines(file("Async.txt")).back(), "later");
  // The second drain adds no report, which shows that the count of missed lines went back to zero.
  EXPECT_EQ(file("critical.txt"), "CRITICAL: 4 packets missed!\r\n");
}

TEST_F(DebugLog, AsynchronousLinesReachTheFileThroughTheTask) {
  dir_.write("targetConfig.txt", "debugLog = Later 2 file 0 asynchron\n");
  debugLogInit();
  debugLog("Later", 1, 1, "a.c", "f", "from the task");
  std::string text;
  // The task writes at a time of its own, so the file is polled in steps of 1 ms, for about 20
  // seconds before the test gives up.
  for (int i = 0; i < 20000 && text.empty(); ++i) {
    text = file("Later.txt");
    if (text.empty()) hostSleepUs(1000);
  }
  EXPECT_EQ(text, "from the task\r\n");
  debugLogTaskStop();
}

TEST_F(DebugLog, EightTasksWritingAtOnceGiveWholeLines) {
  component("Shared");
  constexpr int kWriters = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kLines; ++i) debugLog("Shared", 1, 1, "s.c", "f", "writer %d line %04d %0120d", w, i, w);
    });
  }
  // All writers must have finished before the file is read, as the line count below is exact.
  for (auto& t : writers) t.join();
  std::vector<std::string> lines = crlfLines(file("Shared.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kWriters * kLines));
  // Holds the next line number expected from each writer. Lines of different writers may mix in
  // any order, so order is checked per writer only.
  std::vector<int> next(kWriters, 0);
  for (const std::string& line : lines) {
    int w = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &w, &i), 2) << line;
    // The number is used as an index into next, so it is checked first.
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    char expected[200];
    // The whole line is rebuilt from its two numbers; a fragment of another writer's line inside
    // it would break the comparison.
    std::snprintf(expected, sizeof expected, "writer %d line %04d %0120d", w, i, w);
    ASSERT_EQ(line, expected);
    EXPECT_EQ(i, next[w]++) << "lines of one writer keep their order";
  }
}

// Stands in for an event logger. The functions are static so that they can serve as plain hook
// pointers, and what they receive is therefore kept in static members, which no test clears.
struct PortWrites {
  static inline std::vector<std::string> texts;
  static inline uint32_t lastId = 0;
  static uint16_t write(uintptr_t, uint32_t id, const char* text) {
    texts.emplace_back(text ? text : "");
    lastId = id;
    // The event logger reports through component "ELS"; when that
    // component's output is a logbook, this line re-enters the port.
    debugLog("ELS", 1, __LINE__, __FILE__, __func__, "re-entered: %s", text ? text : "");
    return 0;
  }
  // Only logbook 0 exists. For other indexes the handle is 0, which makes logbook 3 unavailable.
  static uintptr_t idToHandle(uint32_t index) { return index == 0 ? 0x1000 : 0; }
};

TEST_F(DebugLog, LogbookWritesReachTheInstalledEventLoggerWithoutLooping) {
  EXPECT_EQ(31241, evlogPortWriteText(0, 0x40300000u, "value %d", 7)) << "no event logger installed";
  const EvlogPortHooks hooks{PortWrites::idToHandle, PortWrites::write};
  evlogPortSetHooks(&hooks);
  component("ELS");
  ASSERT_TRUE(debugLogSetOutputEventLog(0, "ELS"));
  // The text goes through the port to PortWrites::write, which logs to "ELS", whose output is
  // logbook 0 and leads back to the port. That second entry has to be dropped, or the calls would
  // never end.
  EXPECT_EQ(0, evlogPortWriteText(0, 0x40300000u, "value %d", 7));
  // The hooks are removed before the ASSERT below, which may leave the test early.
  evlogPortSetHooks(nullptr);
  ASSERT_EQ(1u, PortWrites::texts.size()) << "the re-entering line is dropped";
  EXPECT_EQ("value 7", PortWrites::texts[0]);
  EXPECT_EQ(0x40300000u, PortWrites::lastId);
}

TEST_F(DebugLog, ALogbookBecomesTheOutputOnlyOnceItExists) {
  component("ELS");
  EXPECT_FALSE(debugLogSetLogbook(0, "ELS")) << "no event logger installed";
  const EvlogPortHooks hooks{PortWrites::idToHandle, PortWrites::write};
  evlogPortSetHooks(&hooks);
  // Installing an event logger is not enough; the logbook with this index must have a handle as
  // well.
  EXPECT_FALSE(debugLogSetLogbook(3, "ELS")) << "logbook 3 does not exist";
  EXPECT_TRUE(debugLogSetLogbook(0, "ELS"));
  evlogPortSetHooks(nullptr);
}

TEST_F(DebugLog, ConfigTextFieldsAndParseEnd) {
  // Switched off first, so that the check behind the parse proves that applying a text switches
  // the log on.
  debugLogDisable();
  // Numbers follow C prefixes: 0x3 is 3, and 010 is octal and gives 8. C carries eight fields; it
  // is still created, but parsing stops there and D is not reached.
  debugLogApplyConfigText("A 0x3 eventLog 2 asynchron a.txt 010;B 1 nowhere 7;C 1 file 0 x y 1 extra;D 1");
  EXPECT_TRUE(debugLogIsEnabled());
  DebugLogComponent* a = debugLogComponentFind("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->level, 3);
  EXPECT_EQ(a->output, static_cast<uint32_t>(DEBUGLOG_OUT_EVENTLOG));
  EXPECT_EQ(a->formatFlags, 2u);
  EXPECT_EQ(a->synchronous, 0);
  EXPECT_STREQ(a->file.name, "a.txt");
  EXPECT_EQ(a->file.maxSizeKb, 8u);
  DebugLogComponent* b = debugLogComponentFind("B");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->output, static_cast<uint32_t>(DEBUGLOG_OUT_FILE)) << "an unknown word leaves the output";
  EXPECT_EQ(b->formatFlags, 0u) << "the option needs a known destination";
  EXPECT_TRUE(debugLogComponentFind("C"));
  EXPECT_FALSE(debugLogComponentFind("D")) << "an eighth field ends the parse";
}

}  // namespace
