/*
 * Checks directory listing, path creation and directory status against real files below a
 * temporary root. The `KoDir` fixture gives each test an empty root and removes it afterwards, and
 * `listAll` runs a whole open, read and close cycle for the listing test. The other tests mostly
 * look at return codes, where 0 is success and -1 failure, and at null for a listing that could
 * not be opened.
 */
#include "kernel/base/kodir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

class KoDir : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test name, the random seed and the fixture's address go into the name to keep runs that
    // overlap apart. Whatever an earlier run left under the same name is removed before the root
    // is created.
    root_ = fs::temp_directory_path() /
            (std::string("kodir_") + info->name() + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  fs::path root_;
};

// Collects the names into a set, so order does not matter; a failed insert reveals an entry
// reported twice. Returns an empty set when the directory does not open.
std::set<std::string> listAll(const std::string& dir) {
  std::set<std::string> names;
  kodirListing* l = kodirOpendir(dir.c_str());
  EXPECT_NE(nullptr, l) << dir;
  if (!l) return names;
  while (kodirEntry* e = kodirReaddir(l)) EXPECT_TRUE(names.insert(kodirGetFilename(e)).second);
  EXPECT_EQ(nullptr, kodirReaddir(l));  // stays at the end
  EXPECT_EQ(0, kodirClosedir(l));
  return names;
}

TEST_F(KoDir, ListsEveryEntryWithDotAndDotDot) {
  std::ofstream(path("a.vl")) << "x";
  std::ofstream(path("b.txt")) << "y";
  fs::create_directory(path("sub"));
  std::ofstream(path("sub/inner")) << "z";
  // "sub" appears but "inner" does not: a listing covers one level only.
  EXPECT_EQ((std::set<std::string>{".", "..", "a.vl", "b.txt", "sub"}), listAll(root_.string()));
  EXPECT_EQ((std::set<std::string>{".", "..", "inner"}), listAll(path("sub")));
}

TEST_F(KoDir, OpenRefusesWhatIsNoListableDirectory) {
  std::ofstream(path("plain")) << "x";
  EXPECT_EQ(nullptr, kodirOpendir(nullptr));
  EXPECT_EQ(nullptr, kodirOpendir(""));
  EXPECT_EQ(nullptr, kodirOpendir(path("missing").c_str()));
  EXPECT_EQ(nullptr, kodirOpendir(path("plain").c_str()));
  // The search pattern (directory + "/*") must stay below 260 bytes.
  std::string longest(KODIR_PATTERN_MAX - 3, '/');
  longest.replace(0, root_.string().size(), root_.string());
  kodirListing* l = kodirOpendir(longest.c_str());
  EXPECT_NE(nullptr, l);
  kodirClosedir(l);
  EXPECT_EQ(nullptr, kodirOpendir((longest + "/").c_str()));
  EXPECT_EQ(nullptr, kodirReaddir(nullptr));
  EXPECT_EQ(nullptr, kodirGetFilename(nullptr));
  EXPECT_EQ(-1, kodirClosedir(nullptr));
}

TEST_F(KoDir, MakePathCreatesEachLevel) {
  // Without the flag the last component is taken as a file name: a/b/c is created, file.txt is
  // not. With KODIR_FLAG_DIRECTORY the last component is created as well.
  EXPECT_EQ(0, kodirMakePath(path("a/b/c/file.txt").c_str(), 0));
  EXPECT_EQ(0, kodirIsDirectory(path("a/b/c").c_str()));
  EXPECT_EQ(-1, kodirIsDirectory(path("a/b/c/file.txt").c_str()));
  EXPECT_EQ(0, kodirMakePath(path("a/b/c/d").c_str(), KODIR_FLAG_DIRECTORY));
  EXPECT_EQ(0, kodirIsDirectory(path("a/b/c/d").c_str()));
  // Again: everything exists, which is no failure.
  EXPECT_EQ(0, kodirMakePath(path("a/b/c/d").c_str(), KODIR_FLAG_DIRECTORY));
}

TEST_F(KoDir, MakePathReportsWhatItCouldNotMake) {
  std::ofstream(path("blocker")) << "x";
  // A plain file stands where a directory is needed, so nothing can be created below it, whichever
  // way the last component is read.
  EXPECT_EQ(-1, kodirMakePath(path("blocker/sub").c_str(), KODIR_FLAG_DIRECTORY));
  EXPECT_EQ(-1, kodirMakePath(path("blocker/sub/f").c_str(), 0));
  EXPECT_EQ(-1, kodirMakePath(nullptr, 0));
  std::string tooLong = root_.string() + "/" + std::string(KODIR_MAKEPATH_MAX, 'd');
  EXPECT_EQ(-1, kodirMakePath(tooLong.c_str(), KODIR_FLAG_DIRECTORY));
  EXPECT_EQ(0, kodirMakePath("plainname", 0));  // nothing to create
}

TEST_F(KoDir, DirectoryStatus) {
  std::ofstream(path("plain")) << "x";
  // A value the function does not produce here, so that the first check proves the flag was
  // written.
  int flag = -7;
  EXPECT_EQ(0, kodirIsDirectoryStat(root_.c_str(), &flag));
  EXPECT_EQ(KODIR_FLAG_DIRECTORY, flag);
  // The return value says whether the path could be examined and the flag says what it is: a plain
  // file gives 0 and flag 0. `kodirIsDirectory` folds both into one answer, so a plain file and a
  // missing path are -1 alike.
  EXPECT_EQ(0, kodirIsDirectoryStat(path("plain").c_str(), &flag));
  EXPECT_EQ(0, flag);
  EXPECT_EQ(-1, kodirIsDirectoryStat(path("missing").c_str(), &flag));
  EXPECT_EQ(-1, kodirIsDirectoryStat(nullptr, &flag));
  EXPECT_EQ(0, kodirIsDirectory(root_.c_str()));
  EXPECT_EQ(-1, kodirIsDirectory(path("plain").c_str()));
  EXPECT_EQ(-1, kodirIsDirectory(path("missing").c_str()));
}

}  // namespace
