// The logbook reader on module images that the real event logger made:
// exact lines for each kind of record, the order of a wrapped ring
// (end gaps and records split at the ring end included), and damaged
// images refused or read as far as they hold.
#include <cstring>
#include <filesystem>
#include <regex>

#include "diagnostics/eventlog/evblob.h"
#include "log_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes records through the real event logger, copies the module image out of memory and gives it
// to the reader, either directly through lines() or as a file through the program's main function.
// The tests compare printed lines, exit codes and messages on stderr. Damage is made by patching a
// copy of the image at offsets taken from the live logbook, so the logbook itself stays whole. The
// later tests turn to whole directories, where the reader has to find logbooks by content and
// choose between copies.
constexpr uint32_t kBinary = 0xC0FFEE11u;

class LogBookTest : public LogReaderTest {
 protected:
  // The logger's first record and five more, one of each kind the
  // writers make.
  EventLogHandle fiveRecords() {
    // The ring size comes back in the logger's own first record: 4096 is 0x1000, printed as the
    // little-endian bytes 00 10 00 00.
    EventLogHandle h = dramLogbook("$booktest", 4096);
    EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
    evblobAddUint32(blob, 7);
    evblobAddString(blob, "abc");
    evblobAddDouble(blob, 2.5);
    // Seconds and nanoseconds given by the caller: 250000000 ns must print as .250, although the
    // test clock stands at another time.
    const uint32_t when[2] = {uint32_t(kLogStart), 250000000u};
    EXPECT_EQ(0, eventLogWrite(h, 0xC0420007u, 0, when, EVLOG_KIND_BLOB, evblobGetSize(blob),
                               evblobGetAddress(blob), "Writer", nullptr));
    evblobDestroy(blob);
    // From here on the records take their time from the clock, one second and 500 ms after the
    // start, so the last four lines all end in 21.500.
    clock.setUnixTime(kLogStart + 1, 500);
    // The value is stored as it lies in memory, so on a little-endian host 0xC0FFEE11 prints as 11
    // ee ff c0.
    EXPECT_EQ(0, KoLogWrite(h, 2, 31127, &kBinary, sizeof kBinary, "connection established"));
    EXPECT_EQ(0, eventLogWriteText(h, 0x40010002u, "value %d", 5));
    EXPECT_EQ(0, KoLogWrite(h, 4, 12, nullptr, 0, "plain"));
    const uint8_t raw[3] = {1, 2, 3};
    EXPECT_EQ(0, eventLogWriteTextBinary(h, 0x80020003u, raw, sizeof raw, nullptr));
    return h;
  }

  // Where the ring starts in the logbook's image.
  static size_t ringStart(EventLogHandle h) {
    // The distance between two pointers into the live image is also the offset in a copy of it,
    // which lets tests patch the copy.
    EventLogState* s = evlogStateOf(h);
    return size_t(s->ring.data - static_cast<uint8_t*>(s->image));
  }
  static size_t controlStart(EventLogHandle h) {
    EventLogState* s = evlogStateOf(h);
    return size_t(reinterpret_cast<uint8_t*>(s->ring.control) - static_cast<uint8_t*>(s->image));
  }

  // Uses the same name each time, so a later call replaces the earlier image and the expected
  // messages can name book.vl.
  std::string file(const std::vector<uint8_t>& bytes) {
    return dir.write("book.vl", std::string(bytes.begin(), bytes.end()));
  }

  testsupport::TempDir dir{"ferrantlog"};
};

TEST_F(LogBookTest, EachKindOfRecordIsPrintedAsOneExactLine) {
  EventLogHandle h = fiveRecords();
  // The test's thread is no runtime task: the logger names it so.
  const std::string task = "[Unknown task context]";
  const std::vector<std::string> expected = {
      // The logger's own first record, with the ring size as its binary.
      "2023-11-14 22:13:20.000 #1 1 31280 " + task + " \"log module <$booktest> created\" data: 4 bytes: 00 10 00 00",
      "2023-11-14 22:13:20.250 #2 ERROR 0xC0420007 [Writer] \"\" args: 7, \"abc\", 2.5",
      "2023-11-14 22:13:21.500 #3 2 31127 " + task + " \"connection established\" data: 4 bytes: 11 ee ff c0",
      "2023-11-14 22:13:21.500 #4 INFO 0x40010002 " + task + " \"value 5\"",
      "2023-11-14 22:13:21.500 #5 4 12 " + task + " \"plain\"",
      "2023-11-14 22:13:21.500 #6 WARNING 0x80020003 " + task + " \"\" data: 3 bytes: 01 02 03",
  };
  EXPECT_EQ(expected, lines(imageOf(h)));

  // The program prints the same lines for the image in a file.
  std::string expectedOut;
  for (const std::string& l : expected) expectedOut += l + "\n";
  LogRun run = runLogMain({file(imageOf(h))});
  EXPECT_EQ(LOG_EXIT_OK, run.code) << run.err;
  EXPECT_EQ(expectedOut, run.out);
  EXPECT_EQ("", run.err);
}

TEST_F(LogBookTest, AWrappedRingIsPrintedFromItsOldestToItsNewestRecord) {
  EventLogHandle h = dramLogbook("$wraptest", 4096);
  EventLogState* s = evlogStateOf(h);
  // Captures the record number, the message number and the entry number; the trailing dots may be
  // of any count, so one pattern serves all text lengths.
  const std::regex shape(R"(^\S+ \S+ #(\d+) 1 (\d+) \[[^\]]*\] "entry (\d+)\.*"$)");
  bool sawGap = false, sawSplit = false;
  // Text lengths that leave every remainder at the ring end: some records
  // leave an end gap, some run over the end and continue at the start.
  for (uint32_t length = 0; length < 140; length += 7) {
    ASSERT_EQ(0, eventLogClear(h, 0));
    // Sixty records pass the end of a 4096-byte ring only if they take more than 68 bytes on
    // average; the Wrapped check after the loop makes sure that they did.
    for (int i = 0; i < 60; ++i) {
      const std::string text = "entry " + std::to_string(i) + std::string(length, '.');
      ASSERT_EQ(0, KoLogWrite(h, 1, uint32_t(1000 + i), nullptr, 0, text.c_str()));
      // Looked at after each write, because the state at the ring end changes as writing goes on
      // and the final state alone could miss a gap or a split.
      EventLogRecord newest;
      ASSERT_TRUE(evlogReadRecord(&s->ring, s->ring.control->LastOffset, &newest));
      sawGap |= s->ring.control->EndGap != 0;
      // A record is split when it would end beyond the ring: one of 100 bytes at offset 4050 would
      // end at 4150, so its last 54 bytes continue at the start of a 4096-byte ring.
      sawSplit |= s->ring.control->LastOffset + newest.TotalLength > s->ring.size;
    }
    ASSERT_EQ(1u, s->ring.control->Wrapped);
    const std::vector<std::string> printed = lines(imageOf(h));
    const EventLogControl& c = *s->ring.control;
    // Record numbers run without holes, so the first and last number in the control block give the
    // count of lines to expect.
    ASSERT_EQ(c.LastId - c.FirstId + 1, printed.size()) << "text length " << length;
    for (size_t n = 0; n < printed.size(); ++n) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(printed[n], m, shape)) << printed[n];
      const int entry = 60 - int(printed.size()) + int(n);
      EXPECT_EQ(c.FirstId + n, std::stoul(m[1])) << printed[n];
      EXPECT_EQ(std::to_string(1000 + entry), m[2].str()) << printed[n];
      EXPECT_EQ(std::to_string(entry), m[3].str()) << printed[n];
    }
  }
  // Guards the test itself: if the record layout changed so that these lengths no longer met both
  // cases, the loop would pass without testing them.
  EXPECT_TRUE(sawGap);
  EXPECT_TRUE(sawSplit);
}

TEST_F(LogBookTest, DamagedImagesAreRefusedWithExitCodeOne) {
  EventLogHandle h = fiveRecords();
  const std::vector<uint8_t> good = imageOf(h);
  const char* const notALogbook = "not a logbook module";
  const char* const damaged = "module image damaged or truncated";
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    const char* reason;
  };
  // The reason depends on how much is left: 20 bytes do not even hold the 32-byte header, so
  // nothing marks the file as a logbook, while a whole header without its sections is a known
  // module that is damaged.
  std::vector<Case> cases = {
      {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20), notALogbook},
      {"header alone", std::vector<uint8_t>(good.begin(), good.begin() + 32), damaged},
      {"cut inside the ring", std::vector<uint8_t>(good.begin(), good.begin() + long(ringStart(h) + 100)), damaged},
      {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1), damaged},
      {"empty file", {}, notALogbook},
  };
  Case checksum{"header checksum wrong", good, damaged};
  // One flipped bit is enough, since the rest of the image stays valid and only the checksum
  // comparison can notice it.
  checksum.image[6] ^= 0x01;
  cases.push_back(checksum);
  Case ringLength{"control block's ring size is not the section's", good, "no logbook layout"};
  uint32_t dataSize = 8192;
  // The ring size is the first field of the control block and is copied in host byte order, unlike
  // the section table, which is big-endian.
  std::memcpy(ringLength.image.data() + controlStart(h), &dataSize, 4);
  cases.push_back(ringLength);
  Case small{"ring below 4096 bytes", good, "ring of 100 bytes, smaller than any logbook's"};
  const uint32_t ringEnd = uint32_t(ringStart(h) + 100), smallSize = 100;
  // Writes the ring's end into the fourth word of the section table, bytes 44 to 47, highest byte
  // first. The control block gets the same 100 bytes below; if the two disagreed, the image would
  // be refused for its layout before its small ring mattered.
  for (int i = 0; i < 4; ++i) small.image[32 + 4 * 3 + i] = uint8_t(ringEnd >> (24 - 8 * i));
  std::memcpy(small.image.data() + controlStart(h), &smallSize, 4);
  cases.push_back(small);
  Case table{"section beyond the image", good, damaged};
  // Sets the highest byte of a big-endian end offset, which puts the section's end near 2 GB, far
  // beyond the image.
  table.image[32 + 4 * 3] = 0x7F;
  cases.push_back(table);
  Case type{"another module type", good, notALogbook};
  type.image[2] = 0x11;
  cases.push_back(type);

  for (const Case& c : cases) {
    LogRun run = runLogMain({file(c.image)});
    // Images that are no logbook at all give the same exit code as damaged ones; only the message
    // tells them apart.
    EXPECT_EQ(LOG_EXIT_DAMAGED, run.code) << c.what << ": " << run.err;
    EXPECT_EQ("", run.out) << c.what;
    EXPECT_NE(std::string::npos, run.err.find("ferrantlog: " + dir.path().string() + "/book.vl: " + c.reason))
        << c.what << ": " << run.err;
  }
}

TEST_F(LogBookTest, ABrokenChainPrintsTheRecordsBeforeTheBreakAndFails) {
  EventLogHandle h = fiveRecords();
  std::vector<uint8_t> image = imageOf(h);
  uint32_t third = 0;
  // The offset found is relative to the ring's data, so ringStart has to be added to reach the
  // record in the image.
  ASSERT_EQ(0, evlogFindRecord(&evlogStateOf(h)->ring, 3, &third));
  std::memset(image.data() + ringStart(h) + third, 0, 4);  // its start magic

  LogStatus status = LOG_OK;
  std::vector<std::string> printed = lines(image, &status);
  // Status and lines are separate results: the records read before the break are returned even
  // though the status reports damage.
  EXPECT_EQ(LOG_DAMAGED, status);
  ASSERT_EQ(2u, printed.size());
  EXPECT_NE(std::string::npos, printed[1].find(" #2 ERROR 0xC0420007 "));

  LogRun run = runLogMain({file(image)});
  EXPECT_EQ(LOG_EXIT_DAMAGED, run.code);
  // The readable records still go to stdout, so a caller has to look at the exit code to learn
  // that the output is incomplete.
  EXPECT_EQ(printed[0] + "\n" + printed[1] + "\n", run.out);
  EXPECT_NE(std::string::npos, run.err.find("record chain broken: no valid record 3 after 2 record(s)")) << run.err;
}

TEST_F(LogBookTest, AnUntrustworthyControlBlockIsRebuiltFromTheRecords) {
  EventLogHandle h = fiveRecords();
  std::vector<uint8_t> image = imageOf(h);
  // Taken before the damage, because the rebuilt control block must lead to exactly the same
  // lines.
  const std::vector<std::string> expected = lines(image);
  // An end gap no ring can have, and positions that point nowhere.
  EventLogControl c;
  // Copied out and back with memcpy, as a byte vector gives no promise that the block is aligned
  // for its struct at this offset.
  std::memcpy(&c, image.data() + controlStart(h), sizeof c);
  c.EndGap = 200;
  c.FirstOffset = c.LastOffset = 7;
  c.FirstId = 90;
  std::memcpy(image.data() + controlStart(h), &c, sizeof c);

  EXPECT_EQ(expected, lines(image));
  LogRun run = runLogMain({file(image)});
  // A damaged control block costs only a note on stderr: the records themselves are whole, so the
  // run still counts as a success.
  EXPECT_EQ(LOG_EXIT_OK, run.code);
  EXPECT_NE(std::string::npos, run.err.find("note: " + dir.path().string() + "/book.vl: control block damaged"))
      << run.err;
  // A ring without one valid record leaves nothing to rebuild from.
  std::memset(image.data() + ringStart(h), 0, 4096);
  // The image now has both kinds of damage, so neither the control block nor a scan of the ring
  // can give a starting point.
  run = runLogMain({file(image)});
  EXPECT_EQ(LOG_EXIT_DAMAGED, run.code);
  EXPECT_NE(std::string::npos, run.err.find("no valid record")) << run.err;
}

TEST_F(LogBookTest, TheLogbookNameOfAFileMustMatchWhenOneIsGiven) {
  fiveRecords();
  const std::string path = file(imageOf(eventLogHandleGet("$booktest")));
  EXPECT_EQ(LOG_EXIT_OK, runLogMain({path, "$booktest"}).code);
  // The "::" prefix is optional and, as the next call shows, upper and lower case make no
  // difference.
  EXPECT_EQ(LOG_EXIT_OK, runLogMain({path, "::$booktest"}).code);
  EXPECT_EQ(LOG_EXIT_OK, runLogMain({path, "$BOOKTEST"}).code);
  LogRun other = runLogMain({path, "$kologsys"});
  // The file is readable but holds another logbook, which is a different exit code from damage,
  // and none of its records are printed.
  EXPECT_EQ(LOG_EXIT_NOT_FOUND, other.code);
  EXPECT_EQ("", other.out);
  EXPECT_NE(std::string::npos, other.err.find("holds the logbook \"$booktest\", not \"$kologsys\"")) << other.err;

  LogRun list = runLogMain({"--list", path});
  EXPECT_EQ(LOG_EXIT_OK, list.code);
  // Six records: the five written by the test and the logger's own first one.
  EXPECT_EQ("$booktest    ring     4096 bytes       6 records  " + path + "\n", list.out);
}

TEST_F(LogBookTest, AnInstanceIsSearchedByContentAndTheCopyWrittenLastIsShown) {
  EventLogHandle h = dramLogbook("$kologsys", 4096);
  ASSERT_EQ(0, KoLogWrite(h, 1, 1, nullptr, 0, "first"));
  const std::vector<uint8_t> older = imageOf(h);
  // The second record is a minute younger, so the two images differ in the time of their last
  // record as well as in their record count.
  clock.setUnixTime(kLogStart + 60);
  ASSERT_EQ(0, KoLogWrite(h, 1, 2, nullptr, 0, "second"));
  const std::vector<uint8_t> newer = imageOf(h);
  const std::vector<std::string> expected = lines(newer);
  const fs::path flash = dir.path() / "RPSHD" / "SYSROM";
  fs::create_directories(flash);
  fs::create_directories(dir.path() / "RPSHDS" / "SYSROM");
  // An old block named after the logbook beside the store's module of
  // it, data of another kind, and a link that is never followed.
  dir.write("RPSHD/SYSROM/$kologsys", std::string(older.begin(), older.end()));
  dir.write("RPSHD/SYSROM/kologsys000a1b2c.vl", std::string(newer.begin(), newer.end()));
  dir.write("RPSHD/SYSROM/koreg.nvs", "<tree/>");
  // If the link were followed, the listing below would show a third line for the same module.
  fs::create_symlink(flash / "kologsys000a1b2c.vl", flash / "linked.vl");

  LogRun run = runLogMain({dir.path().string()});
  EXPECT_EQ(LOG_EXIT_OK, run.code) << run.err;
  EXPECT_EQ(expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n", run.out);
  EXPECT_NE(std::string::npos, run.err.find("note: RPSHD/SYSROM/$kologsys holds an older copy of \"$kologsys\"; "
                                            "RPSHD/SYSROM/kologsys000a1b2c.vl is shown"))
      << run.err;
  LogRun list = runLogMain({"--list", dir.path().string()});
  EXPECT_EQ(LOG_EXIT_OK, list.code);
  // The listing names both copies, each with its own record count; only printing the records
  // chooses between them.
  EXPECT_EQ(
      "$kologsys    ring     4096 bytes       2 records  RPSHD/SYSROM/$kologsys\n"
      "$kologsys    ring     4096 bytes       3 records  RPSHD/SYSROM/kologsys000a1b2c.vl\n",
      list.out);

  // A logbook module that cannot be read makes the search fail even where
  // the others are sound: it may be the one asked for.
  dir.write("RPSHDS/SYSROM/lost.vl", std::string(newer.begin(), newer.begin() + 200));
  list = runLogMain({"--list", dir.path().string()});
  // Cutting the module to 200 bytes leaves its header readable, so it is known as a logbook module
  // and its damage cannot be passed over like the foreign file koreg.nvs.
  EXPECT_EQ(LOG_EXIT_DAMAGED, list.code);
  EXPECT_NE(std::string::npos, list.err.find("ferrantlog: RPSHDS/SYSROM/lost.vl: module image damaged")) << list.err;
  LogRun unknown = runLogMain({dir.path().string(), "$kologusr"});
  EXPECT_EQ(LOG_EXIT_DAMAGED, unknown.code);
  fs::remove(dir.path() / "RPSHDS/SYSROM/lost.vl");
  // The same question as before, now answered with "not found": this answer is given only once no
  // unreadable module could be hiding the logbook.
  EXPECT_EQ(LOG_EXIT_NOT_FOUND, runLogMain({dir.path().string(), "$kologusr"}).code);
}

TEST_F(LogBookTest, AMalformedCommandLineIsRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--bogus", "dir"}, {"a", "b", "c"}, {"--list"}}) {
    // The four lines are no argument at all, an unknown option, one operand too many, and --list
    // without its directory.
    LogRun run = runLogMain(args);
    EXPECT_EQ(LOG_EXIT_USAGE, run.code);
    EXPECT_NE(std::string::npos, run.err.find("usage: ferrantlog [--list] DIR [LOGBOOK]"));
  }
  LogRun missing = runLogMain({dir.path().string() + "/nothing-here"});
  // A path that does not exist counts as unreadable input; the "not found" code is kept for a
  // logbook missing from input that could be read.
  EXPECT_EQ(LOG_EXIT_DAMAGED, missing.code);
  EXPECT_NE(std::string::npos, missing.err.find("No such file or directory"));
}

}  // namespace
