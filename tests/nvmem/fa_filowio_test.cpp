/*
 * Tests the table of file and directory functions that faCreate returns for a device. A directory
 * is opened into a listing, and files are created, found and deleted through that listing, while
 * the tests check the real directory alongside. The listing reflects its own operations and not
 * later changes made on the host, which explains several of the expected refusals. Listings and
 * files are closed before the fixture destroys the table.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "hostfile_fixture.h"
#include "nvmem/nvfile/fa_filowio.h"

namespace fs = std::filesystem;

class FaTest : public HostFileTest {
 protected:
  void SetUp() override {
    HostFileTest::SetUp();
    fa = faCreate("HD");
    ASSERT_NE(nullptr, fa);
  }
  void TearDown() override { faDestroy(fa); }

  std::vector<std::string> files(FaDirListing* listing) {
    std::vector<std::string> names;
    // Names are copied into strings, so the result does not depend on the listing staying open.
    for (FaDirEntry* e = fa->faDirFirstFile(listing); e != nullptr; e = fa->faDirNextFile(e)) {
      names.push_back(fa->faDirFileName(e));
    }
    return names;
  }

  FA_FILOWIO* fa = nullptr;
};

TEST_F(FaTest, ListsInByteOrder) {
  for (const char* name : {"b", "A", "a"}) base.write(name, name);
  fs::create_directory(base.path() / "sub");
  FaDirListing* root = fa->faDirOpen(fa->context, "");
  ASSERT_NE(nullptr, root);
  // Upper case sorts before lower case in byte order: "A" is 65, "a" is 97. The subdirectory is
  // reached through separate calls.
  EXPECT_EQ((std::vector<std::string>{"A", "a", "b"}), files(root));
  FaDirEntry* sub = fa->faDirFirstSubdir(root);
  ASSERT_NE(nullptr, sub);
  EXPECT_STREQ("sub", fa->faDirSubdirName(sub));
  EXPECT_EQ(nullptr, fa->faDirNextSubdir(sub));
  EXPECT_TRUE(fa->faDirClose(root));
}

TEST_F(FaTest, CreateExistingFailsAndLeavesNoEntry) {
  // Opening a directory that does not exist creates it.
  FaDirListing* dir = fa->faDirOpen(fa->context, "part");
  ASSERT_NE(nullptr, dir);
  EXPECT_TRUE(fs::is_directory(base.path() / "part"));
  // Written after the listing was opened, so the listing does not know it; the failed create must
  // not add it either.
  base.write("part/x", "old");
  EXPECT_EQ(nullptr, fa->faFileCreate(dir, "x"));
  EXPECT_TRUE(files(dir).empty());
  EXPECT_EQ("old", read("part/x"));
  // Names that would break the parameter text are refused outright.
  for (const char* bad : {"a\"b", "a b", "a/b", ""}) EXPECT_EQ(nullptr, fa->faFileCreate(dir, bad)) << bad;
  // The quote would end the directory value and start a second parameter.
  EXPECT_EQ(nullptr, fa->faDirOpen(fa->context, "x\" /FILE=\"y"));
  EXPECT_TRUE(files(dir).empty());
  EXPECT_TRUE(fa->faDirClose(dir));
}

TEST_F(FaTest, FileRoundTripAndDelete) {
  FaDirListing* dir = fa->faDirOpen(fa->context, "part");
  ASSERT_NE(nullptr, dir);
  FaFile* file = fa->faFileCreate(dir, "n1");
  ASSERT_NE(nullptr, file);
  uint32_t count = 0;
  ASSERT_TRUE(fa->faFileWrite(file, "0123456789", 10, &count));
  EXPECT_EQ(10u, count);
  EXPECT_TRUE(fa->faFileFlush(file));
  // The size already is 10, so this call must succeed without changing the content.
  EXPECT_TRUE(fa->faFileSetSize(file, 10));
  uint32_t size = 0;
  ASSERT_TRUE(fa->faFileGetSize(file, &size));
  EXPECT_EQ(10u, size);
  ASSERT_TRUE(fa->faFileSeek(file, 4));
  char buffer[8] = {};
  ASSERT_TRUE(fa->faFileRead(file, buffer, 3, &count));
  EXPECT_EQ("456", std::string(buffer, count));
  EXPECT_TRUE(fa->faFileClose(file));
  EXPECT_EQ((std::vector<std::string>{"n1"}), files(dir));

  // Root files are named without a leading separator.
  FaDirListing* root = fa->faDirOpen(fa->context, "");
  FaFile* rootFile = fa->faFileCreate(root, "r");
  ASSERT_NE(nullptr, rootFile);
  EXPECT_TRUE(fa->faFileClose(rootFile));
  EXPECT_TRUE(fs::exists(base.path() / "r"));
  EXPECT_TRUE(fa->faDirDeleteEntryByName(root, "r"));
  EXPECT_FALSE(fs::exists(base.path() / "r"));
  EXPECT_TRUE(fa->faDirClose(root));

  base.write("part/hostonly", "h");
  // Deletion goes by the listing, so a file placed there by the host is refused and stays.
  EXPECT_FALSE(fa->faDirDeleteEntryByName(dir, "hostonly"));
  EXPECT_TRUE(fs::exists(base.path() / "part/hostonly"));
  EXPECT_TRUE(fa->faDirDeleteEntryByName(dir, "n1"));
  EXPECT_FALSE(fs::exists(base.path() / "part/n1"));
  EXPECT_TRUE(files(dir).empty());
  EXPECT_TRUE(fa->faDirClose(dir));

  uint64_t first = 0;
  uint64_t second = 0;
  EXPECT_TRUE(fa->faDeviceInfo(fa->context, &first, &second));
  // Both values come back with all bits set.
  EXPECT_EQ(~0ull, first);
  EXPECT_EQ(~0ull, second);
}
