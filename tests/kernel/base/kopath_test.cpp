/*
 * Tests helpers that join, clean and cut path text within a given buffer size, and getters for
 * well-known directories. One table drives the buffer operations through run, which turns pointer
 * and status answers into one int, and then compares both answer and buffer. The directory tests
 * feed their roots through callbacks registered with koPathSetSources and change what those
 * callbacks return between calls, which shows which paths are kept and which are built anew.
 */
#include "kernel/base/kopath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/base/kopath_dirs.h"
#include "kernel/rtk_object.h"

namespace {

// Normalize reads the start text and writes a separate target; the others work on the buffer
// itself.
enum class Op { Build, Append, AppendDelimiter, Rebuild, CutLast, Normalize, ResolveLogical };

struct Case {
  Op op;
  const char* start;  // buffer content before the call (Append, and the in-place operations)
  // Pieces a row leaves out are null, and the first null ends the variadic list, so a row may give
  // fewer than three.
  const char* pieces[3];
  // Counts the terminator: "abc" fits in 4 and "abcd" does not. koPathCutLast takes no size, so
  // its rows hold 0.
  uint32_t size;
  char delimiter;
  const char* expected;  // buffer afterwards
  int result;            // length/status; for pointer results 1 = the buffer, 0 = null
  bool unterminated = false;  // start has no terminator within size
};

// Answers false for an unknown class or when directory and terminator do not fit. Only the User
// directory ends in a slash, and the results show that none is added: USER_PATH/log.txt gives
// D:/user/log.txt, but SYSTEM_PATH/cfg gives C:/os/systemscfg, 16 characters and a terminator,
// hence the limit of 17.
bool fakeClassPath(const char* cls, char* buffer, uint32_t size) {
  const char* dir = std::strcmp(cls, "User") == 0 ? "D:/user/" : std::strcmp(cls, "Os") == 0 ? "C:/os/systems" : nullptr;
  if (!dir || std::strlen(dir) >= size) return false;
  std::strcpy(buffer, dir);
  return true;
}

int run(const Case& c, char* buffer) {
  switch (c.op) {
    case Op::Build:
      // The closing nullptr is needed when all three pieces are given; otherwise an earlier null
      // has already ended the list.
      return koPathBuild(buffer, c.size, c.delimiter, c.pieces[0], c.pieces[1], c.pieces[2], nullptr);
    case Op::Append:
      return koPathBuildAppend(buffer, c.size, c.delimiter, c.pieces[0], c.pieces[1], c.pieces[2], nullptr);
    case Op::AppendDelimiter: return koPathAppendDelimiter(buffer, c.size, c.delimiter) == buffer;
    case Op::Rebuild: return koPathRebuild(buffer, c.size, c.delimiter) == buffer;
    case Op::CutLast: return koPathCutLast(buffer, c.delimiter) == buffer;
    case Op::Normalize: {
      char target[300];
      std::memset(target, 'X', sizeof target);
      int r = koPathNormalize(c.start, target, c.size);
      // Copied only on success, since after a refusal the target may hold no terminator among its
      // X bytes.
      if (r == 0) std::strcpy(buffer, target);
      return r;
    }
    case Op::ResolveLogical: koPathResolveLogical(buffer, c.size); return 0;
  }
  // No row expects this value, so an Op without a case fails the test.
  return -99;
}

// The Rebuild row gives it 301 bytes, enough for text and terminator, and still expects null with
// the text unchanged.
const std::string k300(300, 'p');

// Builders, cleaners and the logical prefixes over relative and absolute
// paths, the buffer limits, ".." (plain text to all of them) and both
// separators.
TEST(KoPath, Table) {
  koPathSources sources{nullptr, nullptr, fakeClassPath};
  koPathSetSources(&sources);
  const Case cases[] = {
      {Op::Build, "", {"ab", "cd"}, 8, '/', "ab/cd", 5},
      {Op::Build, "", {"ab", "cd"}, 6, '/', "ab/cd", 5},
      {Op::Build, "", {"ab", "cd"}, 5, '/', "ab/", -1},  // the piece that reaches size is left out
      {Op::Build, "", {"ab", "cd", "e"}, 5, '/', "ab/", -1},  // nothing after a piece that did not fit
      {Op::Build, "", {"a/", "b"}, 8, '/', "a/b", 3},
      {Op::Build, "", {"/abs", "x", "y.txt"}, 32, '/', "/abs/x/y.txt", 12},
      {Op::Build, "", {"..", "..", "up"}, 32, '\\', "..\\..\\up", 8},
      {Op::Build, "", {"", "b"}, 8, '/', "/b", 2},
      {Op::Build, "", {nullptr}, 8, '/', "", 0},
      {Op::Build, "", {"abc"}, 0, '/', "", -1},
      {Op::Build, "", {"abc"}, 4, '/', "abc", 3},
      {Op::Build, "", {"abcd"}, 4, '/', "", -1},
      {Op::Append, "dir", {"f"}, 16, '/', "dir/f", 5},
      {Op::Append, "dir/", {"f", "g"}, 16, '/', "dir/f/g", 7},
      {Op::Append, "", {"f"}, 16, '/', "f", 1},
      {Op::Append, "dir", {nullptr}, 16, '/', "dir", 3},
      {Op::Append, "dir", {"file"}, 8, '/', "dir/", -1},
      {Op::Append, "dirname", {"x"}, 7, '/', "dirname", -1, true},
      {Op::AppendDelimiter, "a", {}, 3, '/', "a/", 1},
      {Op::AppendDelimiter, "a/", {}, 3, '/', "a/", 1},
      {Op::AppendDelimiter, "ab", {}, 3, '/', "ab", 0},
      {Op::AppendDelimiter, "", {}, 3, '/', "", 1},
      {Op::AppendDelimiter, "a", {}, 3, '\\', "a\\", 1},
      {Op::Rebuild, "/a//b/", {}, 16, '\\', "a\\b", 1},
      {Op::Rebuild, "C:\\dir/x\\..\\y", {}, 32, '/', "C:/dir/x/../y", 1},
      {Op::Rebuild, "///", {}, 8, '/', "", 1},
      {Op::Rebuild, "", {}, 8, '/', "", 1},
      {Op::Rebuild, k300.c_str(), {}, 301, '/', k300.c_str(), 0},
      {Op::CutLast, "a/b/", {}, 0, '/', "a", 1},
      {Op::CutLast, "a/b", {}, 0, '/', "a", 1},
      {Op::CutLast, "/abs/x", {}, 0, '/', "/abs", 1},
      {Op::CutLast, "/abs", {}, 0, '/', "", 1},
      {Op::CutLast, "a/..", {}, 0, '/', "a", 1},
      {Op::CutLast, "abc", {}, 0, '/', "", 1},
      {Op::CutLast, "a\\b", {}, 0, '/', "", 1},  // only the given delimiter counts
      {Op::CutLast, "a\\b", {}, 0, '\\', "a", 1},
      {Op::Normalize, "C:\\dir\\x\\", {}, 32, 0, "C:/dir/x", 0},
      {Op::Normalize, "\"C:\\my dir\"\\\"x\"", {}, 32, 0, "C:/my dir/x", 0},
      {Op::Normalize, "a//\\//b", {}, 32, 0, "a/b", 0},
      {Op::Normalize, "a/../b/./", {}, 32, 0, "a/../b/.", 0},
      {Op::Normalize, "//", {}, 32, 0, "", 0},
      {Op::Normalize, "abc", {}, 4, 0, "abc", 0},
      {Op::Normalize, "abcd", {}, 4, 0, "", -1},
      {Op::ResolveLogical, "USER_PATH/log.txt", {}, 64, 0, "D:/user/log.txt", 0},
      {Op::ResolveLogical, "USER_PATH:log.txt", {}, 64, 0, "D:/user/log.txt", 0},
      {Op::ResolveLogical, "USER_PATH\\sub\\f", {}, 64, 0, "D:/user/sub\\f", 0},
      {Op::ResolveLogical, "USER_PATH", {}, 64, 0, "D:/user/", 0},
      {Op::ResolveLogical, "SYSTEM_PATH/cfg", {}, 17, 0, "C:/os/systemscfg", 0},
      {Op::ResolveLogical, "SYSTEM_PATH/cfg", {}, 16, 0, "SYSTEM_PATH/cfg", 0},  // result needs 17
      {Op::ResolveLogical, "USER_PATHS/x", {}, 64, 0, "USER_PATHS/x", 0},
      {Op::ResolveLogical, "x/USER_PATH/y", {}, 64, 0, "x/USER_PATH/y", 0},
  };
  for (const Case& c : cases) {
    char buffer[320];
    // The filler holds no zero byte, so a terminator the call fails to write is noticed below.
    std::memset(buffer, 'X', sizeof buffer);
    // An unterminated row goes without its zero byte: "dirname" fills all 7 bytes of its size.
    std::memcpy(buffer, c.start, std::strlen(c.start) + (c.unterminated ? 0 : 1));
    int result = run(c, buffer);
    std::string where = std::string("op ") + std::to_string(static_cast<int>(c.op)) + " on \"" + c.start + "\" " +
                        (c.pieces[0] ? c.pieces[0] : "(null)") + " size " + std::to_string(c.size);
    EXPECT_EQ(c.result, result) << where;
    // After a refused Normalize the buffer still holds the start text, as run copies nothing, so
    // there is no result to compare.
    if (c.op != Op::Normalize || c.result == 0) {
      if (c.unterminated) {
        EXPECT_EQ(0, std::memcmp(c.expected, buffer, c.size)) << where;
      } else {
        EXPECT_STREQ(c.expected, buffer) << where;
      }
    }
    // Nothing may be written at or past the size the caller gave.
    if (c.size > 0 && !c.unterminated && c.op != Op::Normalize && c.op != Op::CutLast) {
      EXPECT_LT(strnlen(buffer, c.size), c.size) << where;
    }
  }
}

TEST(KoPath, NormalizeWorksInPlace) {
  // Source and target are the same array. The result can only shrink: quotes drop out, a run of
  // separators becomes one slash and the last slash goes.
  char text[] = "\\\\srv\\\"share\"\\\\f\\";
  ASSERT_EQ(0, koPathNormalize(text, text, sizeof text));
  EXPECT_STREQ("/srv/share/f", text);
  EXPECT_EQ(-1, koPathNormalize(nullptr, text, sizeof text));
  EXPECT_EQ(-1, koPathNormalize("a", nullptr, 4));
}

// The fakes read these at the time of the call, so a test can change the root after SetUp has
// registered them.
const char* g_root = nullptr;
const char* g_partition0 = nullptr;
const char* rootFake() { return g_root; }
const char* partition0Fake() { return g_partition0; }

class KoPathDirs : public testing::Test {
 protected:
  // Needed before every test because the getters keep a root once they know it, and the next test
  // brings its own.
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    koPathSources sources{rootFake, partition0Fake, nullptr};
    koPathSetSources(&sources);
  }
};

TEST_F(KoPathDirs, WellKnownDirectoriesFollowTheRoot) {
  g_root = nullptr;
  EXPECT_EQ(nullptr, koPathGetRootDir());  // unknown root is not cached
  g_root = "/sim/root/";
  EXPECT_STREQ("/sim/root/", koPathGetRootDir());
  // The slash at the end of the root is not doubled.
  EXPECT_STREQ("/sim/root/SYSTEM", koPathGetSystemDir());
  EXPECT_STREQ("/sim/root/SYSTEM/BASE", koPathGetSystemBaseDir());
  EXPECT_STREQ("/sim/root/SYSTEM/ADDON", koPathGetSystemAddonDir());
  EXPECT_STREQ("/sim/root/SYSTEM/GRUB", koPathGetSystemGrubDir());
  EXPECT_STREQ("/sim/root/SYSTEM/RTH", koPathGetSystemRthDir());
  EXPECT_STREQ("/sim/root/VLM", koPathGetVlmDir());
  // Comparing pointers as well as text shows that the stored path is handed out again, although
  // the root has moved.
  const char* cached = koPathGetVlmDir();
  g_root = "/elsewhere";
  EXPECT_EQ(cached, koPathGetVlmDir());
  EXPECT_STREQ("/sim/root/VLM", koPathGetVlmDir());
}

TEST_F(KoPathDirs, RootTooLongForTheBufferGivesNull) {
  // "/VLM" adds 4 characters and so fills KOPATH_DIR_BYTES without room for the terminator;
  // "/SYSTEM" is longer still. The string is static because g_root goes on pointing to it after
  // the test.
  static const std::string longRoot(KOPATH_DIR_BYTES - 4, 'r');
  g_root = longRoot.c_str();
  EXPECT_NE(nullptr, koPathGetRootDir());
  EXPECT_EQ(nullptr, koPathGetSystemDir());  // root + "/SYSTEM" is 256 bytes or more
  EXPECT_EQ(nullptr, koPathGetVlmDir());
}

TEST_F(KoPathDirs, TransferDirectoryIsRebuiltWhenPartitionZeroMoves) {
  // Partition zero is asked for on each call, unlike the root, so one test sees three different
  // answers.
  g_partition0 = ".";
  EXPECT_STREQ("./Transfer", koPathGetTransferDir());
  g_partition0 = "/mnt/p0";
  EXPECT_STREQ("/mnt/p0/Transfer", koPathGetTransferDir());
  g_partition0 = nullptr;
  EXPECT_EQ(nullptr, koPathGetTransferDir());
}

TEST(KoPathDirsDefaults, RootsAreTheWorkingDirectory) {
  // Initialising alone must bring back the default sources, since other tests in the same run
  // register their own.
  ASSERT_EQ(0, RtkKernelInit());
  EXPECT_STREQ(".", koPathGetRootDir());
  EXPECT_STREQ("./SYSTEM/ADDON", koPathGetSystemAddonDir());
  EXPECT_STREQ("./Transfer", koPathGetTransferDir());
  char text[64] = "USER_PATH/x";  // no file classes are known by default
  koPathResolveLogical(text, sizeof text);
  EXPECT_STREQ("USER_PATH/x", text);
}

}  // namespace
