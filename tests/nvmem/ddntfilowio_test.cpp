/*
 * Drives the host-file device through its parameter strings and control codes, then compares
 * status numbers and results with the real directory behind `base`. Text such as /MODE, /FILE and
 * /DIR opens a file, a directory or, when empty, the device itself, and the kind of handle decides
 * which calls work. Steps within a test build on files left by earlier steps, so their order
 * matters. The flush check runs this same binary again under strace, because file contents alone
 * do not show whether data was synced.
 */
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hostfile_fixture.h"

namespace fs = std::filesystem;

TEST_F(HostFileTest, EmptyDeviceIsNotAvailable) {
  EXPECT_EQ(9999, DmDeviceInitByDriver("HD2", "DdNtFiLowio", "/DEVICE= /RESTRICTED_ACCESS=0", nullptr));
  EXPECT_EQ(26051, DmDeviceInitByDriver("HD3", "DdNtFiLowio", ("/DEVICE=" + std::string(300, 'a')).c_str(), nullptr));
}

TEST_F(HostFileTest, OpenErrorCodes) {
  // The two links point outside the device, one to a directory and one to a file. Their names look
  // harmless as text, so only a check on the resolved path can stop them.
  base.write("exists.bin", "x");
  fs::create_directory(base.path() / "sub");
  fs::create_symlink("/etc", base.path() / "out");
  fs::create_symlink("/etc/passwd", base.path() / "pw");
  // Paths rejected by their text give 26210: a leading slash or backslash, "..", or a climb such
  // as "sub/../../x" that enters a directory and then leaves the root. Links leading outside give
  // 26202 for files, but 26217 for a directory, the same as a missing one. The long name is sized
  // from the base path, so the joined path has 300 characters plus a separator wherever the
  // temporary directory lies.
  struct Case {
    std::string text;
    DmStatus status;
  } cases[] = {
      {"/MODE=CERWB /FILE=\"exists.bin\"", 26204},
      {"/MODE=Q /FILE=\"exists.bin\"", 26201},
      {"/MODE=R /PMODE=RX /FILE=\"exists.bin\"", 26201},
      {"/MODE=R /FILE=\"missing.bin\"", 26205},
      {"/MODE=R /FILE=\"" + std::string(300 - base.path().string().size(), 'n') + "\"", 26210},
      {"/MODE=CE /DIR=\"sub\"", 26216},
      {"/MODE=R /DIR=\"nosuch\"", 26217},
      // Paths that would leave the device.
      {"/MODE=R /FILE=\"../x\"", 26210},
      {"/MODE=R /FILE=\"sub/../../x\"", 26210},
      {"/MODE=R /FILE=\"/etc/passwd\"", 26210},
      {"/MODE=R /FILE=\"\\etc\\passwd\"", 26210},
      {"/MODE=R /FILE=\"out/passwd\"", 26202},
      {"/MODE=R /FILE=\"pw\"", 26202},
      {"/MODE=R /DIR=\"out\"", 26217},
      {"/MODE=R /DIR=\"..\"", 26210},
  };
  for (const Case& c : cases) {
    DmHandle handle = 0;
    EXPECT_EQ(c.status, open(c.text, &handle)) << c.text;
  }
}

TEST_F(HostFileTest, FileReadWriteSeekAndSize) {
  DmHandle file = mustOpen("/MODE=CERWB /FILE=\"b.bin\"");
  uint32_t count = 0;
  ASSERT_EQ(0, DmDeviceWrite(file, "hello world", 11, &count));
  EXPECT_EQ(11u, count);
  uint32_t size = 0;
  ASSERT_EQ(0, DmDeviceIoControl(file, FI_IOCTL_FILE_SIZE, nullptr, 0, &size, 4, &count));
  EXPECT_EQ(11u, size);
  // The position stands at 11 after the write. Offset 6 with origin 0 counts from the start, so 5
  // bytes remain.
  FiSeekInput seek = {6, 0};
  uint32_t position = 0;
  ASSERT_EQ(0, DmDeviceIoControl(file, FI_IOCTL_SEEK, &seek, sizeof seek, &position, 4, nullptr));
  EXPECT_EQ(6u, position);
  char buffer[16] = {};
  // Asking for 16 bytes near the end is a success with a short count, so callers must use count
  // and not the size they asked for.
  ASSERT_EQ(0, DmDeviceRead(file, buffer, sizeof buffer, &count));
  EXPECT_EQ("world", std::string(buffer, count));
  // An unknown origin and a position before the start fail with the same status.
  FiSeekInput bad = {0, 3};
  EXPECT_EQ(26209, DmDeviceIoControl(file, FI_IOCTL_SEEK, &bad, sizeof bad, &position, 4, nullptr));
  FiSeekInput negative = {-1, 0};
  EXPECT_EQ(26209, DmDeviceIoControl(file, FI_IOCTL_SEEK, &negative, sizeof negative, &position, 4, nullptr));
  // Deleting by name is refused on a file handle, even for the file that it has open.
  EXPECT_EQ(26207, DmDeviceIoControl(file, FI_IOCTL_DELETE, "b.bin", 6, nullptr, 0, nullptr));
  EXPECT_EQ(0, DmDeviceIoControl(file, FI_IOCTL_FLUSH, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(0, DmDeviceClose(file));
  EXPECT_EQ("hello world", read("b.bin"));
}

TEST_F(HostFileTest, DirectoryAndDeviceHandles) {
  base.write("f1", "1");
  base.write("f2", "22");
  DmHandle dir = mustOpen("/DIR= /MODE=R");
  DmHandle dev = mustOpen("");
  char buffer[4];
  uint32_t count = 0;
  EXPECT_EQ(26206, DmDeviceRead(dir, buffer, sizeof buffer, &count));
  EXPECT_EQ(26206, DmDeviceRead(dev, buffer, sizeof buffer, &count));
  EXPECT_EQ(26206, DmDeviceWrite(dev, "x", 1, &count));
  EXPECT_EQ(26206, DmDeviceIoControl(dev, FI_IOCTL_FILE_SIZE, nullptr, 0, buffer, 4, nullptr));
  // These codes give 26060, unlike the file size control just above, which gives 26206 on the same
  // handle.
  EXPECT_EQ(26060, DmDeviceIoControl(dev, 0x1206, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(26060, DmDeviceIoControl(dev, 0x1300, nullptr, 0, nullptr, 0, nullptr));

  // A file-only control on a directory handle does nothing.
  FiDirEntry untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  // The handle used is the device handle: the call reports success but delivers no entry. The 0x5A
  // fill makes that visible, so status 0 alone does not prove that the buffer was written.
  EXPECT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_NEXT_ENTRY, nullptr, 0, &untouched, sizeof untouched, nullptr));
  EXPECT_EQ(0x5A, static_cast<unsigned char>(untouched.name[0]));

  // The host lists entries in no fixed order, so they are collected in a sorted set; a multiset
  // also reveals an entry delivered twice.
  std::multiset<std::string> seen;
  FiDirEntry entry;
  DmStatus status;
  while ((status = DmDeviceIoControl(dir, FI_IOCTL_NEXT_ENTRY, nullptr, 0, &entry, sizeof entry, &count)) == 0) {
    EXPECT_EQ(sizeof entry, count);
    std::string name = entry.name;
    seen.insert(name);
    bool isDir = name == "." || name == "..";
    EXPECT_EQ(isDir ? FI_ENTRY_DIR : FI_ENTRY_FILE, entry.kind) << name;
    if (name == "f2") {
      EXPECT_EQ(2u, entry.size);
    }
  }
  // The end of the listing has its own status, which tells it apart from a real failure.
  EXPECT_EQ(26213, status);
  EXPECT_EQ((std::multiset<std::string>{".", "..", "f1", "f2"}), seen);

  FiCountOutput counts{};
  ASSERT_EQ(0, DmDeviceIoControl(dir, FI_IOCTL_COUNT, nullptr, 0, &counts, sizeof counts, nullptr));
  // The count includes "." and "..", just as the listing does, so a directory without
  // subdirectories reports 2.
  EXPECT_EQ(2u, counts.directories);
  EXPECT_EQ(2u, counts.files);
  // The selector 7 is refused with 26212, before any question of whether an entry matches.
  FiFindInput find = {"", 0, 7};
  FiFindOutput found;
  EXPECT_EQ(26212, DmDeviceIoControl(dir, FI_IOCTL_FIND, &find, sizeof find, &found, sizeof found, nullptr));
  find = {"", 1, FI_SELECT_FILES};
  ASSERT_EQ(0, DmDeviceIoControl(dir, FI_IOCTL_FIND, &find, sizeof find, &found, sizeof found, nullptr));
  // Either file is accepted, since the order of entries is up to the host.
  EXPECT_TRUE(std::string(found.name) == "f1" || std::string(found.name) == "f2");
  find = {"nosuch", 0, FI_SELECT_BOTH};
  EXPECT_EQ(26217, DmDeviceIoControl(dir, FI_IOCTL_FIND, &find, sizeof find, &found, sizeof found, nullptr));

  // Deleting by name goes through a device handle.
  EXPECT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_DELETE, "f1", 3, nullptr, 0, nullptr));
  EXPECT_FALSE(fs::exists(base.path() / "f1"));
  EXPECT_EQ(26205, DmDeviceIoControl(dev, FI_IOCTL_DELETE, "f1", 3, nullptr, 0, nullptr));
  EXPECT_EQ(26210, DmDeviceIoControl(dev, FI_IOCTL_DELETE, "../f2", 6, nullptr, 0, nullptr));
  EXPECT_EQ(26210, DmDeviceIoControl(dev, FI_IOCTL_DELETE, "f2", 2, nullptr, 0, nullptr));  // not terminated
  EXPECT_EQ(0, DmDeviceClose(dir));
  EXPECT_EQ(0, DmDeviceClose(dev));
}

TEST_F(HostFileTest, CopyRenameRemove) {
  base.write("src.bin", "data");
  fs::create_directories(base.path() / "tree/inner");
  base.write("tree/inner/leaf", "leaf");
  fs::create_symlink("/etc/passwd", base.path() / "tree/link");
  DmHandle dev = mustOpen("");
  DmHandle dir = mustOpen("/DIR= /MODE=R");
  uintptr_t self = handleValue(dev);

  // Copying a file onto itself succeeds and must not truncate it. The same last field of 0 makes a
  // copy onto a different existing file fail with 26204.
  FiCopyFileInput same = {"src.bin", "src.bin", self, 0};
  EXPECT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_COPY_FILE, &same, sizeof same, nullptr, 0, nullptr));
  EXPECT_EQ("data", read("src.bin"));
  FiCopyFileInput copy = {"src.bin", "dst.bin", self, 0};
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_COPY_FILE, &copy, sizeof copy, nullptr, 0, nullptr));
  EXPECT_EQ("data", read("dst.bin"));
  EXPECT_EQ(26204, DmDeviceIoControl(dev, FI_IOCTL_COPY_FILE, &copy, sizeof copy, nullptr, 0, nullptr));
  FiCopyFileInput missing = {"nosuch", "x", self, 0};
  EXPECT_EQ(26205, DmDeviceIoControl(dev, FI_IOCTL_COPY_FILE, &missing, sizeof missing, nullptr, 0, nullptr));
  // The third field carries a handle value; a number that belongs to no open handle is refused.
  FiCopyFileInput bogus = {"src.bin", "y", uintptr_t(0x1234), 0};
  EXPECT_EQ(26210, DmDeviceIoControl(dev, FI_IOCTL_COPY_FILE, &bogus, sizeof bogus, nullptr, 0, nullptr));
  // The last field is 1 here, yet the path leaving the device is still what decides the result.
  FiCopyFileInput escape = {"src.bin", "../escaped", self, 1};
  EXPECT_EQ(26210, DmDeviceIoControl(dev, FI_IOCTL_COPY_FILE, &escape, sizeof escape, nullptr, 0, nullptr));

  // The target lies inside the source, so a recursive copy would keep finding its own output; it
  // is refused up front.
  FiCopyDirInput inside = {"tree", "tree/inner/copy", handleValue(dir)};
  EXPECT_EQ(26210, DmDeviceIoControl(dir, FI_IOCTL_COPY_DIR, &inside, sizeof inside, nullptr, 0, nullptr));
  FiCopyDirInput tree = {"tree", "tree2", handleValue(dir)};
  ASSERT_EQ(0, DmDeviceIoControl(dir, FI_IOCTL_COPY_DIR, &tree, sizeof tree, nullptr, 0, nullptr));
  EXPECT_EQ("leaf", read("tree2/inner/leaf"));
  // Links are left out of a tree copy. symlink_status looks at the link itself, so a copied link
  // would be noticed even if its target were missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(base.path() / "tree2/link")));

  // Renaming does not replace an existing target; dst.bin stays in place and is used by the next
  // rename.
  FiRenameInput rename = {"dst.bin", "src.bin"};
  EXPECT_EQ(26211, DmDeviceIoControl(dev, FI_IOCTL_RENAME_FILE, &rename, sizeof rename, nullptr, 0, nullptr));
  rename = {"dst.bin", "moved.bin"};
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_RENAME_FILE, &rename, sizeof rename, nullptr, 0, nullptr));
  EXPECT_EQ("data", read("moved.bin"));
  FiRenameInput dirRename = {"tree2", "tree"};
  EXPECT_EQ(26216, DmDeviceIoControl(dir, FI_IOCTL_RENAME_DIR, &dirRename, sizeof dirRename, nullptr, 0, nullptr));

  // With flag 0 a directory that still has contents is refused with 26218; with flag 1 the whole
  // tree goes.
  FiRemoveDirInput remove = {"tree", 0};
  EXPECT_EQ(26218, DmDeviceIoControl(dir, FI_IOCTL_REMOVE_DIR, &remove, sizeof remove, nullptr, 0, nullptr));
  remove = {"tree", 1};
  ASSERT_EQ(0, DmDeviceIoControl(dir, FI_IOCTL_REMOVE_DIR, &remove, sizeof remove, nullptr, 0, nullptr));
  EXPECT_FALSE(fs::exists(base.path() / "tree"));
  // The tree held a link to this file, so removal must delete the link and not follow it.
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  EXPECT_EQ(26217, DmDeviceIoControl(dir, FI_IOCTL_REMOVE_DIR, &remove, sizeof remove, nullptr, 0, nullptr));
}

TEST_F(HostFileTest, AttributesAndVolume) {
  base.write("f", "x");
  fs::create_directory(base.path() / "d");
  DmHandle dev = mustOpen("");
  // Starting from all ones proves that the 0 was written by the call.
  uint16_t attributes = 0xFFFF;
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_GET_ATTRIBUTES, "f", 2, &attributes, 2, nullptr));
  EXPECT_EQ(0, attributes);
  FiSetAttributesInput set = {"f", FI_ATTR_READONLY | FI_ATTR_HIDDEN};
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_SET_ATTRIBUTES, &set, sizeof set, nullptr, 0, nullptr));
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_GET_ATTRIBUTES, "f", 2, &attributes, 2, nullptr));
  // The hidden flag is accepted but not kept: only read-only comes back, stored as missing write
  // permission for owner, group and others.
  EXPECT_EQ(FI_ATTR_READONLY, attributes);
  EXPECT_EQ(fs::perms::none, fs::status(base.path() / "f").permissions() & fs::perms::all & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write));
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_GET_ATTRIBUTES, "d", 2, &attributes, 2, nullptr));
  EXPECT_EQ(FI_ATTR_DIRECTORY, attributes);
  // A missing name gives 26210 here, whereas deleting one gives 26205.
  EXPECT_EQ(26210, DmDeviceIoControl(dev, FI_IOCTL_GET_ATTRIBUTES, "nosuch", 7, &attributes, 2, nullptr));
  FiSpaceOutput space{};
  ASSERT_EQ(0, DmDeviceIoControl(dev, FI_IOCTL_SPACE, nullptr, 0, &space, sizeof space, nullptr));
  fs::space_info info = fs::space(base.path());
  // The field has 32 bits and saturates: a volume of 4 GiB or more reports 0xFFFFFFFF instead of a
  // wrapped value.
  EXPECT_EQ(info.capacity >= 0x100000000ull ? 0xFFFFFFFFu : uint32_t(info.capacity), space.totalBytes);
}

// Runs only in a child under strace (see the next test); disabled so the
// test run does not list it.
TEST_F(HostFileTest, DISABLED_FlushChild) {
  // The variable is set by the parent test's command line; without it, a run that includes
  // disabled tests skips this one.
  const char* dir = std::getenv("FERRANT_FLUSH_DIR");
  if (dir == nullptr) GTEST_SKIP() << "runs under FlushSyncsTheDescriptor only";
  ASSERT_EQ(0, DmDeviceInitByDriver("FL", "DdNtFiLowio", deviceParam(dir).c_str(), nullptr));
  DmHandle file = 0;
  ASSERT_EQ(0, DmDeviceOpen("FL", "/MODE=CRWB /FILE=\"flushed.bin\"", &file));
  uint32_t count = 0;
  ASSERT_EQ(0, DmDeviceWrite(file, "durable", 7, &count));
  ASSERT_EQ(0, DmDeviceIoControl(file, FI_IOCTL_FLUSH, nullptr, 0, nullptr, 0, nullptr));
  ASSERT_EQ(0, DmDeviceClose(file));
}

TEST_F(HostFileTest, FlushSyncsTheDescriptor) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path trace = base.path() / "trace.txt";
  fs::path dir = base.path() / "flush";
  fs::create_directory(dir);
  // The -y option makes strace print the path behind a descriptor, and -f follows child processes
  // and threads. The child test is disabled, so it needs the extra flag as well as the filter.
  std::string command = "FERRANT_FLUSH_DIR='" + dir.string() + "' strace -f -y -e trace=fsync,fdatasync -o '" +
                        trace.string() + "' '" + self.string() +
                        "' --gtest_also_run_disabled_tests --gtest_filter=HostFileTest.DISABLED_FlushChild >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  std::ifstream in(trace);
  std::string line;
  bool synced = false;
  // A matching trace line looks like "fdatasync(5</path/flush/flushed.bin>) = 0", so the target
  // ends in ">)".
  std::string target = (dir / "flushed.bin").string() + ">)";
  while (std::getline(in, line)) {
    // All three parts must stand on one line: the call, the right file and a result of 0. An fsync
    // is traced too but does not count.
    if (line.find("fdatasync(") != std::string::npos && line.find(target) != std::string::npos &&
        line.find("= 0") != std::string::npos) {
      synced = true;
    }
  }
  EXPECT_TRUE(synced) << "no fdatasync of " << target << " in the trace";
  EXPECT_EQ("durable", read("flush/flushed.bin"));
}
