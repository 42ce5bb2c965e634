/*
 * Checks the configuration parser by feeding it small files and comparing what its callbacks
 * received. The `Koconf` fixture writes text into a temporary directory, the parser calls `onKey`
 * or `onSection`, and both append to the `Calls` record handed through as the user pointer. Tests
 * then compare the return code and `seen`, so order and content of the callbacks are checked
 * together. `calls` is shared state within a test and has to be reset before a further parse.
 */
#include "kernel/base/koconf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Records every callback as "key=value" or the section line; answers
// non-zero on the call numbered `stopAt` (1-based, 0 never).
struct Calls {
  std::vector<std::string> seen;
  size_t stopAt = 0;
};

int onKey(void* user, const char* key, const char* value) {
  auto* calls = static_cast<Calls*>(user);
  calls->seen.push_back(std::string(key) + "=" + value);
  // The call is recorded before the size is compared, so with `stopAt` 2 the second key is still
  // in `seen`. The size is at least 1 here, which is why 0 never stops.
  return calls->seen.size() == calls->stopAt ? 1 : 0;
}

int onSection(void* user, const char* section) {
  auto* calls = static_cast<Calls*>(user);
  calls->seen.push_back(section);
  return calls->seen.size() == calls->stopAt ? 1 : 0;
}

struct Koconf : ::testing::Test {
  testsupport::TempDir dir{"ferrant-koconf"};
  Calls calls;

  // Uses the entry point without a section callback or flags: enclosing quotes are stripped and a
  // section line is an error.
  int parse(const std::string& content) {
    return koconfParseFile(dir.write("conf.txt", content).c_str(), onKey, &calls);
  }
};

TEST_F(Koconf, ParsesLinesAsTheFormatDescribes) {
  // `seen` holds what was delivered even when the result is -1: for "a=1", "garbage", "b=2" the
  // first key arrives, the line without '=' ends the parse, and b is not reached. Quotes come off
  // only when they enclose the whole value, so `"a" b` keeps them.
  const struct {
    const char* content;
    int result;
    std::vector<std::string> seen;
  } cases[] = {
      {"# comment\n\nNAME = \"the value\"  # trailing\n", 0, {"NAME=the value"}},
      {"k = \"ab\ncd\"\nnext=1\n", 0, {"k=abcd", "next=1"}},
      {"k = \"ab\r\n\r\ncd\"\r\n", 0, {"k=abcd"}},
      {"  spaced key  =  two words  \n", 0, {"spaced key=two words"}},
      {"\"quoted\" = \"v\"\n", 0, {"quoted=v"}},
      {"k = \"a\" b\n", 0, {"k=\"a\" b"}},
      {"k = \"\"\n", 0, {"k="}},
      {"k=\n= v\n", 0, {"k=", "=v"}},
      {"a=b=c\n", 0, {"a=b=c"}},
      {"last=no newline", 0, {"last=no newline"}},
      {"k = \"never closed\n", 0, {"k=\"never closed"}},
      {"", 0, {}},
      {"a=1\ngarbage\nb=2\n", -1, {"a=1"}},
      {"\n   \nstill garbage\nb=2\n", -1, {}},
      {"a=1\n[section]\nb=2\n", -1, {"a=1"}},
  };
  for (const auto& c : cases) {
    calls = {};
    EXPECT_EQ(c.result, parse(c.content)) << c.content;
    EXPECT_EQ(c.seen, calls.seen) << c.content;
  }
}

TEST_F(Koconf, LongestLineFitsTheBufferAndOneMoreFails) {
  // "k=" and the x's add up to KOCONF_LINE_BYTES - 1, the longest accepted line; the newline is
  // not counted.
  std::string longest = "k=" + std::string(KOCONF_LINE_BYTES - 3, 'x');  // 4095 characters
  EXPECT_EQ(0, parse(longest + "\nz=1\n"));
  ASSERT_EQ(2u, calls.seen.size());
  EXPECT_EQ(longest, calls.seen[0]);

  calls = {};
  EXPECT_EQ(-1, parse(longest + "y\nz=1\n"));
  EXPECT_TRUE(calls.seen.empty());

  // A quoted value continued over lines counts as one line.
  calls = {};
  std::string half(KOCONF_LINE_BYTES / 2, 'x');
  // Each half would fit alone, but 3 + 2048 + 2048 + 1 gives 4100 characters for the joined line,
  // over the 4095 allowed.
  EXPECT_EQ(-1, parse("k=\"" + half + "\n" + half + "\"\n"));
  EXPECT_TRUE(calls.seen.empty());
}

TEST_F(Koconf, CallbackStopsTheParse) {
  calls.stopAt = 2;
  EXPECT_EQ(-1, parse("a=1\nb=2\nc=3\n"));
  EXPECT_EQ((std::vector<std::string>{"a=1", "b=2"}), calls.seen);
}

TEST_F(Koconf, SectionsGoToTheirCallback) {
  std::string path = dir.write("s.txt", "  [ one ]  \nk = \"v\"\n[two]\n");
  // With flags 0 the value keeps its quotes. Blanks around the section line are trimmed, those
  // inside the brackets stay.
  EXPECT_EQ(0, koconfParseFileSections(path.c_str(), onKey, onSection, 0, &calls));
  EXPECT_EQ((std::vector<std::string>{"[ one ]", "k=\"v\"", "[two]"}), calls.seen);

  calls = {};
  EXPECT_EQ(0, koconfParseFileSections(path.c_str(), onKey, onSection, KOCONF_STRIP_QUOTES, &calls));
  EXPECT_EQ((std::vector<std::string>{"[ one ]", "k=v", "[two]"}), calls.seen);

  calls = {};
  // Must follow the reset, which also puts `stopAt` back to 0.
  calls.stopAt = 1;
  EXPECT_EQ(-1, koconfParseFileSections(path.c_str(), onKey, onSection, 0, &calls));
  EXPECT_EQ(1u, calls.seen.size());
}

TEST_F(Koconf, BadArgumentsAndMissingFilesAnswerMinusOne) {
  std::string path = dir.write("ok.txt", "a=1\n");
  std::string missing = (dir.path() / "missing.txt").string();
  EXPECT_EQ(-1, koconfParseFile(nullptr, onKey, &calls));
  EXPECT_EQ(-1, koconfParseFile(path.c_str(), nullptr, &calls));
  EXPECT_EQ(-1, koconfParseFile(missing.c_str(), onKey, &calls));
  EXPECT_EQ(-1, koconfParseStream(nullptr, onKey, &calls));
  EXPECT_EQ(-1, koconfParseFileSections(path.c_str(), onKey, nullptr, 0, &calls));
  EXPECT_EQ(-1, koconfParseFileSections(path.c_str(), onKey, onSection, 2, &calls));
  EXPECT_TRUE(calls.seen.empty());
}

TEST_F(Koconf, StreamStaysOpenForItsCaller) {
  std::string path = dir.write("stream.txt", "a=\"1\"\n");
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(0, koconfParseStream(file, onKey, &calls));
  // The second parse needs the stream both still open and back at its start; it then delivers the
  // same key again.
  std::rewind(file);
  EXPECT_EQ(0, koconfParseStream(file, onKey, &calls));
  std::fclose(file);
  EXPECT_EQ((std::vector<std::string>{"a=1", "a=1"}), calls.seen);
}

}  // namespace
