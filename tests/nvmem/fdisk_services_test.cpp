/*
 * Runs the partition services on a temporary instance directory that the fixture makes the current
 * one, so relative paths and partition C lead to the same place. Query, create and format requests
 * put a status into an answer structure, which is checked beside the returned value. Creating and
 * formatting also write to the log, where a hook collects the entries in a list that is not
 * cleared between calls, so the tests look at its newest entry.
 */
#include "nvmem/fdisk_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "fs_fixture.h"
#include "kernel/er_write.h"

namespace {

using Partitions = fstest::Instance;
namespace fs = std::filesystem;

std::vector<std::pair<uint32_t, std::string>> g_entries;
// Joins the info number and the text into one string such as "0:. - formatted", so one comparison
// covers both; a null text counts as empty.
void capture(uint32_t number, uint32_t info, uint32_t, uint32_t, const char* text) {
  g_entries.emplace_back(number, std::to_string(info) + ":" + (text ? text : ""));
}

TEST_F(Partitions, InfoQueryAnswersOnePartitionOfHD0) {
  FdiskQueryState* state = fdiskAllocRequestSlot();
  FdiskAnswer a;
  // The 0xAA filling makes a field show up that the call leaves unwritten, since the zeros
  // expected below cannot be left over.
  std::memset(&a, 0xAA, sizeof a);
  EXPECT_EQ(fdiskGetPartitionInfo(state, &a), 0);  // no more partitions
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.more, 0);
  EXPECT_STREQ(a.diskName, "HD0");
  EXPECT_EQ(a.entry.letter, 'C');
  std::string label = dir.path().filename().string().substr(0, 11);
  EXPECT_EQ(std::string(a.entry.label), label);
  EXPECT_GT(a.entry.totalSectors, 0u);
  EXPECT_LE(a.entry.freeSectors, a.entry.totalSectors);
  EXPECT_EQ(a.sectorSize, 512u);
  fdiskClearRequest(state);
  uint8_t bad[1] = {7};
  EXPECT_EQ(fdiskGetRequestState(bad, &a), 3);
  EXPECT_EQ(a.status, FDISK_S_INFO_REQUEST);
}

TEST_F(Partitions, CreateAnswersItsStatusAndLogsIt) {
  ER_setWriteHook(capture);
  struct Case {
    const char* disk;
    uint8_t count;
    int status;
  } cases[] = {{"HD4", 1, FDISK_S_DISK_NUMBER}, {"HD0", 5, FDISK_S_PARTITION_COUNT}, {"HD0", 2, FDISK_S_PARTITIONING}};
  for (const Case& c : cases) {
    FdiskCreateRequest req{};
    std::strcpy(req.diskName, c.disk);
    req.partitionCount = c.count;
    FdiskAnswer a{};
    EXPECT_EQ(fdiskCreatePartitions(&req, &a), c.status) << c.disk;
    EXPECT_EQ(a.status, c.status);
    ASSERT_FALSE(g_entries.empty());
    EXPECT_EQ(g_entries.back().first, uint32_t(FDISK_EV_CREATE));
    EXPECT_EQ(g_entries.back().second, std::to_string(c.status) + ":" + c.disk);
  }
  ER_setWriteHook(nullptr);
}

TEST_F(Partitions, FormatEmptiesThePartitionButNotALinkTarget) {
  testsupport::TempDir outside("ferrant-fs-outside");
  outside.write("keep.txt", "precious");
  fs::create_directories(dir.path() / "sub" / "deeper");
  dir.write("sub/deeper/f", "x");
  // Both links must be removed as links. Following either one would delete keep.txt, which lies
  // outside the instance.
  fs::create_directory_symlink(outside.path(), dir.path() / "sub" / "link");
  fs::create_symlink(outside.path() / "keep.txt", dir.path() / "filelink");
  ER_setWriteHook(capture);
  uint8_t req[13] = {};
  // The drive letter is the last of the 13 request bytes; the others stay zero.
  req[12] = 'C';
  FdiskAnswer a{};
  EXPECT_EQ(fdiskFormatPartition(req, &a), 0);
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(read(outside.path() / "keep.txt"), "precious");
  ASSERT_FALSE(g_entries.empty());
  EXPECT_EQ(g_entries.back().first, uint32_t(FDISK_EV_FORMAT));
  EXPECT_EQ(g_entries.back().second, "0:. - formatted");
  req[12] = 'D';  // partition 1 of disk 0: the simulator has none
  EXPECT_EQ(fdiskFormatPartition(req, &a), FDISK_S_NO_PARTITION);
  EXPECT_EQ(g_entries.back().second, "29055: - failed");
  ER_setWriteHook(nullptr);
}

TEST_F(Partitions, FormatRefusesPathsOutsideTheInstanceAndTooLong) {
  testsupport::TempDir outside("ferrant-fs-outside");
  outside.write("keep.txt", "precious");
  EXPECT_EQ(fdiskFormatDir(outside.path().c_str(), nullptr), FDISK_E_FORMAT);
  EXPECT_EQ(fdiskFormatDir("..", nullptr), FDISK_E_FORMAT);
  // The name lies inside the instance but its target does not, so a check of the path's text alone
  // would let it through.
  fs::create_directory_symlink(outside.path(), dir.path() / "away");
  EXPECT_EQ(fdiskFormatDir("away", nullptr), FDISK_E_FORMAT);
  EXPECT_EQ(fdiskFormatDir(("./" + std::string(300, 'a')).c_str(), nullptr), FDISK_E_FORMAT);
  EXPECT_EQ(read(outside.path() / "keep.txt"), "precious");
}

TEST_F(Partitions, SystemPartitionIsNeverQueuedForDestruction) {
  EXPECT_FALSE(kopasFdiskScriptDestroyFileSystem(0));
  EXPECT_FALSE(kopasFdiskScriptDestroyFileSystem(5));
  EXPECT_TRUE(fsCheckFreeSpace("x", 1, 0));
  EXPECT_FALSE(fsCheckFreeSpace("x", 0, 0xFFFFFFFFu));
}

}  // namespace
