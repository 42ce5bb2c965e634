// Before a first successful read every look-up answers its default; this
// needs a process of its own, where nothing has been read yet.
#include <gtest/gtest.h>

#include <string>

#include "configuration/target_config.h"
#include "kernel/base/kopath_dirs.h"
#include "support/temp_dir.h"

namespace {

TEST(TargetConfigUnread, MissingOrBrokenFileLeavesEveryDefault) {
  static testsupport::TempDir dir("ferrant-targetconfig-unread");
  static const std::string root = dir.path().string();
  koPathSources sources = {[] { return root.c_str(); }, nullptr, nullptr};
  koPathSetSources(&sources);

  targetConfigLoad();  // no file
  EXPECT_EQ(10000, targetConfigGetLong("sramProfilingEntries", 10000));
  EXPECT_FALSE(targetConfigGetBool("sramProfiling", false));

  // Entries read before the broken line are kept but not yet offered.
  dir.write(TARGET_CONFIG_FILE, "sramProfiling=yes\nbroken line\n");
  targetConfigLoad();
  EXPECT_FALSE(targetConfigGetBool("sramProfiling", false));
  EXPECT_EQ(nullptr, targetConfigGetString("sramProfiling"));

  dir.write(TARGET_CONFIG_FILE, "sramProfilingEntries=20\n");
  targetConfigLoad();
  EXPECT_TRUE(targetConfigGetBool("sramProfiling", false));
  EXPECT_EQ(20, targetConfigGetLong("sramProfilingEntries", 10000));
}

}  // namespace
