/*
 * Checks how the class configuration in fscfg.xml turns class and group names into directories,
 * and paths back into classes and groups. The fixture writes and loads a configuration before each
 * test; the lookups then fill the caller's buffer and answer null when nothing matches. The last
 * two tests rewrite the file and call fiClassInit again, because the lookups work on what was
 * loaded last.
 */
#include "nvmem/ficlass.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fs_fixture.h"

namespace {

using FileClasses = fstest::Instance;

TEST_F(FileClasses, ClassPathsComeFromTheConfigurationAndExist) {
  char buf[256];
  ASSERT_NE(fiClassGetPath("User", buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "./User/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "User"));
  EXPECT_EQ(fiClassGetPath("user", buf, sizeof buf), nullptr);  // names compare exactly
  // "./User/" has 7 characters and its closing zero makes 8, so this buffer is one byte short.
  EXPECT_EQ(fiClassGetPath("User", buf, 7), nullptr);           // does not fit
  EXPECT_EQ(fiClassGroupsAllowed("User"), 1);
  EXPECT_EQ(fiClassGroupsAllowed("Os"), 0);
}

TEST_F(FileClasses, LongestPrefixDecidesTheClassOfAPath) {
  struct Case {
    const char* path;
    const char* cls;
  } cases[] = {
      {"./User/a.txt", "User"},
      {"./user/deep/b.txt", "UserDeep"},  // case not regarded, the deeper class wins
      {"./SYSTEM/os.bin", "Os"},
      {"./SYSTEM/TOC/fscfg.xml", nullptr},  // below the top of "Os": not its file
      {"./Data0/x", "Data0"},
      {"./Elsewhere/x", nullptr},
  };
  for (const Case& c : cases) {
    char buf[64];
    const char* got = fiClassOfPath(c.path, buf, sizeof buf);
    if (c.cls) {
      ASSERT_NE(got, nullptr) << c.path;
      EXPECT_STREQ(got, c.cls) << c.path;
    } else {
      EXPECT_EQ(got, nullptr) << c.path;
    }
  }
}

TEST_F(FileClasses, DeclaredGroupDirectoryIsCreatedOnFirstLookup) {
  char buf[256];
  // The directory must be missing at this point, otherwise the check after the lookup would not
  // prove that the lookup created it.
  ASSERT_FALSE(std::filesystem::exists(dir.path() / "User" / "OpcUa-PubSub"));
  ASSERT_NE(fiFindFilePath("OpcUa-PubSub", buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "./User/OpcUa-PubSub/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "User" / "OpcUa-PubSub"));
  char group[64];
  // No such file was written: the group follows from the path's text alone.
  ASSERT_NE(fiGroupOfPath("./User/OpcUa-PubSub/cfg.uabinary", group, sizeof group), nullptr);
  EXPECT_STREQ(group, "OpcUa-PubSub");
  EXPECT_EQ(fiFindFilePath("Unknown", buf, sizeof buf), nullptr);
}

TEST_F(FileClasses, ExistingSubdirectoryIsFoundWithoutDeclaration) {
  std::filesystem::create_directories(dir.path() / "Addons" / "Extra");
  char buf[256];
  // The lookup ignores case, but the answer carries the spelling found on disk.
  ASSERT_NE(fiFindFilePath("EXTRA", buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "./Addons/Extra/");
}

TEST_F(FileClasses, ConfigurationEditsTakeEffectAtTheNextInit) {
  dir.write("SYSTEM/TOC/fscfg.xml",
            "<FILESYSTEMCONFIGURATION><FILECLASSIFICATION>"
            "<CLASS ID=\"Only\" PART=\"DATA0\" DIR=\"Only\"><ADDITIONALDIR>More</ADDITIONALDIR></CLASS>"
            "<CLASS ID=\"Bad\" PART=\"DATA2\" DIR=\"Bad\"/>"
            "</FILECLASSIFICATION></FILESYSTEMCONFIGURATION>");
  // The unknown PART of "Bad" costs only that class; the load itself still succeeds.
  ASSERT_TRUE(fiClassInit());
  char buf[256];
  // A new load replaces the earlier classes instead of adding to them.
  EXPECT_EQ(fiClassGetPath("User", buf, sizeof buf), nullptr);
  ASSERT_NE(fiClassGetPath("Only", buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "./Only/");
  ASSERT_NE(fiClassOfPath("./More/f", buf, sizeof buf), nullptr);  // the additional directory
  EXPECT_STREQ(buf, "Only");
  EXPECT_EQ(fiClassGetPath("Bad", buf, sizeof buf), nullptr);  // unknown partition word
}

TEST_F(FileClasses, ClassWithoutPartFailsTheWholeLoad) {
  dir.write("SYSTEM/TOC/fscfg.xml",
            "<FILESYSTEMCONFIGURATION><FILECLASSIFICATION><CLASS ID=\"A\" PART=\"USER\"/><CLASS ID=\"B\"/>"
            "</FILECLASSIFICATION></FILESYSTEMCONFIGURATION>");
  // "A" is valid and comes first, yet it is gone too: a failed load leaves no part of the table
  // behind.
  EXPECT_FALSE(fiClassInit());
  char buf[256];
  EXPECT_EQ(fiClassGetPath("A", buf, sizeof buf), nullptr);
}

}  // namespace
