/*
 * Writes small configuration files into a temporary directory, loads them and checks the look-ups.
 * Entries stay in the process from one load to the next, so a test can meet names that an earlier
 * load has set.
 */
#include "configuration/target_config.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/base/kopath_dirs.h"
#include "support/temp_dir.h"

namespace {

// The runtime's root directory of this test process; the file is
// rewritten by every test and read on top of what earlier loads left.
testsupport::TempDir& rootDir() {
  static testsupport::TempDir dir("ferrant-targetconfig");
  return dir;
}

const char* rootPath() {
  // Static, so the pointer handed out stays valid after the return.
  static const std::string path = rootDir().path().string();
  return path.c_str();
}

void loadFile(const std::string& content) {
  // The root has to be set before the load, which looks for the file there.
  koPathSources sources = {rootPath, nullptr, nullptr};
  koPathSetSources(&sources);
  rootDir().write(TARGET_CONFIG_FILE, content);
  targetConfigLoad();
}

TEST(TargetConfig, SwitchesNumbersAndTextsAreLookedUpWithoutCase) {
  loadFile("# diagnostics\n"
           "sramProfiling = \"YES\"\n"
           "sramProfilingEntries = 2500   # records\n"
           "exceptTrace = no\n"
           "debugLog = \"comp1 3; comp2\"\n");
  EXPECT_TRUE(targetConfigGetBool("sramprofiling", false));
  EXPECT_FALSE(targetConfigGetBool("exceptTrace", true));
  EXPECT_TRUE(targetConfigGetBool("notThere", true));
  EXPECT_EQ(2500, targetConfigGetLong("SRAMPROFILINGENTRIES", 10000));
  EXPECT_EQ(100, targetConfigGetLong("NvNmiFlushComplete", 100));
  EXPECT_STREQ("comp1 3; comp2", targetConfigGetString("DebugLog"));
  // Holds only while no earlier load in this process has set gdbTaskList.
  EXPECT_EQ(nullptr, targetConfigGetString("gdbTaskList"));
}

TEST(TargetConfig, QuotedValueContinuesOnTheNextLine) {
  loadFile("gdbTaskList = \"tc1,tc2,\n  tc3\"\n");
  // The line break is dropped, but the two spaces that open the next line are kept.
  EXPECT_STREQ("tc1,tc2,  tc3", targetConfigGetString("gdbTaskList"));
}

TEST(TargetConfig, LaterValuesWinAndReloadsKeepEarlierEntries) {
  loadFile("level=1\nLEVEL=2\nempty=\n");
  // LEVEL and level are one entry, so the second line replaces 1 by 2.
  EXPECT_EQ(2, targetConfigGetLong("level", 0));
  EXPECT_EQ(nullptr, targetConfigGetString("empty"));  // a name without value makes no entry

  loadFile("other=3\n");
  EXPECT_EQ(2, targetConfigGetLong("level", 0));
  EXPECT_EQ(3, targetConfigGetLong("other", 0));

  // An emptied value falls back to the caller's default.
  loadFile("level=\n");
  EXPECT_EQ(7, targetConfigGetLong("level", 7));
}

TEST(TargetConfig, MalformedLinesEndTheReadButKeepWhatCameBefore) {
  loadFile("mode=1\n");
  const struct {
    const char* content;
    int32_t mode;
  } cases[] = {
      {"mode=5\n[section]\nmode=9\n", 5},
      {"mode=6\nno equals sign here\nmode=9\n", 6},
  };
  // Each case sets mode to a new value ahead of the bad line. Getting 5 and then 6 shows that this
  // part was taken over; a 9 would mean reading went on past it.
  for (const auto& c : cases) {
    loadFile(c.content);
    EXPECT_EQ(c.mode, targetConfigGetLong("mode", -1)) << c.content;
  }
}

}  // namespace
