/*
 * Exercises the double and the single NV repository over two real partition directories and
 * compares the files they leave byte for byte. SetUp boots the runtime, opens both partition
 * devices into `fas`, builds the semaphore pair on them and creates the repository last; TearDown
 * takes these down in the opposite order. The tests change content through `write` and `read`,
 * which share the position of the open file, and then look below RPSHD and RPSHDS directly. That
 * shows when content is still held back and when it has reached the partitions.
 */
#include <thread>

#include "nvmem/nvrepo/nvdoublerepo.h"
#include "nvmem/nvrepo/partsema.h"
#include "nvstore_fixture.h"

using namespace nvtest;

class RepoTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    bootRuntime();
    openPartitions(fas);
    ASSERT_TRUE(partitionSemaCreate(fas[0], fas[1]));
    // Sets the starting point for the tests that check logfile.txt: a closed semaphore with
    // counter 0.
    ASSERT_TRUE(partitionSemaReset());
    repo = nvDoubleRepoCreate(fas[0], fas[1], "DEV");
    ASSERT_NE(nullptr, repo);
    r = repo->record;
  }
  void TearDown() override {
    EXPECT_TRUE(nvDoubleRepoDestroy(repo));
    EXPECT_TRUE(partitionSemaDestroy());
    for (FA_FILOWIO* fa : fas) faDestroy(fa);
    StoreTest::TearDown();
  }
  std::string onPrimary(const std::string& name) { return readFile(at("RPSHD/DEV/" + name)); }
  std::string onSecondary(const std::string& name) { return readFile(at("RPSHDS/DEV/" + name)); }
  // A short write counts as a failure, because the reported count must equal the whole size.
  bool write(NvRepoFile* f, const std::string& data) {
    uint32_t count = 0;
    return repo->nvRepoFileWrite(f, data.data(), (uint32_t)data.size(), &count) && count == data.size();
  }
  // Seeks first, so it also moves the position at which a following `write` lands. The result is
  // cut to the reported count: asking for 30 bytes where 20 are valid gives 20 characters, and a
  // count that is too large would let fill characters through and break the comparison.
  std::string read(NvRepoFile* f, uint32_t at, uint32_t length, char fill = '.') {
    std::string buffer(length, fill);
    uint32_t count = 0;
    EXPECT_TRUE(repo->nvRepoFileSeek(f, at));
    EXPECT_TRUE(repo->nvRepoFileRead(f, buffer.data(), length, &count));
    return buffer.substr(0, count);
  }

  FA_FILOWIO* fas[2] = {};
  NvRepository* repo = nullptr;
  NvRepoRecord* r = nullptr;
};

TEST_F(RepoTest, EmptyNewFileNeverReachesThePartitionsAndReopensPending) {
  NvRepoFile* f = repo->nvRepoFileCreate(r, "x");
  ASSERT_NE(nullptr, f);
  uint32_t size = 7;
  EXPECT_TRUE(repo->nvRepoFileGetSize(f, &size));
  EXPECT_EQ(0u, size);
  EXPECT_TRUE(repo->nvRepoFileClose(f));
  EXPECT_FALSE(fs::exists(at("RPSHD/DEV/x")));
  // The closed, still empty file is known only to the repository: opening returns the same handle,
  // and creating is refused because the name is taken.
  EXPECT_EQ(f, repo->nvRepoFileOpen(r, "x"));
  EXPECT_EQ(nullptr, repo->nvRepoFileCreate(r, "x"));
  EXPECT_TRUE(repo->nvRepoDeleteFile(r, "x"));
  EXPECT_FALSE(fs::exists(at("RPSHD/DEV/x")));
}

TEST_F(RepoTest, PendingReadsCountOnlyTheRunWithoutGaps) {
  NvRepoFile* f = repo->nvRepoFileCreate(r, "x");
  ASSERT_NE(nullptr, f);
  ASSERT_TRUE(write(f, "0123456789"));
  ASSERT_TRUE(write(f, "abcdefghij"));
  EXPECT_EQ("0123456789abcdefghij", read(f, 0, 30));
  EXPECT_EQ("56789abcdefghij", read(f, 5, 30));
  ASSERT_TRUE(repo->nvRepoFileSeek(f, 30));
  ASSERT_TRUE(write(f, "XYZ"));
  // Bytes 20-29 were never written: the read stops there, it must not hand
  // out the buffer's old bytes or the later write as data.
  EXPECT_EQ("0123456789abcdefghij", read(f, 0, 33));
  // A read that starts inside the gap succeeds with a count of 0; it is not an error.
  EXPECT_EQ("", read(f, 25, 5));
  EXPECT_EQ("XYZ", read(f, 30, 10));
  ASSERT_TRUE(repo->nvRepoFileSeek(f, 4));
  ASSERT_TRUE(write(f, "**"));
  EXPECT_EQ("0123**6789", read(f, 0, 10));
  EXPECT_TRUE(repo->nvRepoFileTransactionFinish(f));
  EXPECT_TRUE(repo->nvRepoFileClose(f));
  // On the partitions the gap becomes zero bytes, so the file has 20 + 10 + 3 = 33 bytes.
  std::string expected = std::string("0123**6789abcdefghij") + std::string(10, '\0') + "XYZ";
  EXPECT_EQ(expected, onPrimary("x"));
  EXPECT_EQ(expected, onSecondary("x"));
}

TEST_F(RepoTest, WholeContentOfANewFileGoesThroughAtOnce) {
  NvRepoFile* f = repo->nvRepoFileCreate(r, "x");
  // The size announced here lets the next write be recognised as complete: its 4 bytes cover all
  // of it, so both partitions hold the data before the transaction is finished.
  ASSERT_TRUE(repo->nvRepoFileSetSize(f, 4));
  ASSERT_TRUE(write(f, "data"));
  EXPECT_EQ("data", onPrimary("x"));
  EXPECT_EQ("data", onSecondary("x"));
  EXPECT_TRUE(repo->nvRepoFileTransactionFinish(f));
  EXPECT_TRUE(repo->nvRepoFileClose(f));
  EXPECT_EQ(semaphore('C', 2), readFile(at("RPSHD/logfile.txt")));
}

TEST_F(RepoTest, TransactionAndOpenRules) {
  NvRepoFile* f = repo->nvRepoFileCreate(r, "x");
  ASSERT_TRUE(write(f, "abc"));
  // A newly created file refuses an explicit start, and closing it is enough to bring its content
  // to the partitions. A reopened file needs start and finish, and until the finish the partitions
  // keep the old content.
  EXPECT_FALSE(repo->nvRepoFileTransactionStart(f));
  EXPECT_TRUE(repo->nvRepoFileClose(f));
  EXPECT_EQ("abc", onSecondary("x"));
  f = repo->nvRepoFileOpen(r, "x");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(nullptr, repo->nvRepoFileOpen(r, "x"));
  EXPECT_EQ(nullptr, repo->nvRepoFileCreate(r, "x"));
  EXPECT_FALSE(repo->nvRepoFileTransactionFinish(f));
  EXPECT_TRUE(repo->nvRepoFileTransactionStart(f));
  ASSERT_TRUE(repo->nvRepoFileSeek(f, 1));
  ASSERT_TRUE(write(f, "Z"));
  EXPECT_EQ("abc", onPrimary("x"));
  EXPECT_TRUE(repo->nvRepoFileTransactionFinish(f));
  EXPECT_EQ("aZc", onPrimary("x"));
  EXPECT_EQ("aZc", onSecondary("x"));
  uint32_t size = 0;
  EXPECT_TRUE(repo->nvRepoFileGetSize(f, &size));
  EXPECT_EQ(3u, size);
  EXPECT_TRUE(repo->nvRepoFileClose(f));
  char name[8];
  EXPECT_TRUE(repo->nvRepoFirstFileName(r, name, sizeof name));
  EXPECT_STREQ("x", name);
  EXPECT_FALSE(repo->nvRepoNextFileName(r, name, sizeof name));
  EXPECT_TRUE(repo->nvRepoDeleteFile(r, "x"));
  EXPECT_FALSE(fs::exists(at("RPSHD/DEV/x")));
  EXPECT_FALSE(fs::exists(at("RPSHDS/DEV/x")));
  EXPECT_FALSE(repo->nvRepoFirstFileName(r, name, sizeof name));
}

// A deletion of a name that is not there is refused before any semaphore
// step, so the storage stays writable.
TEST_F(RepoTest, DeletingAMissingFileTouchesNoSemaphore) {
  EXPECT_FALSE(repo->nvRepoDeleteFile(r, "nothing"));
  EXPECT_EQ(semaphore('C', 0), readFile(at("RPSHD/logfile.txt")));
  NvRepoFile* f = repo->nvRepoFileCreate(r, "x");
  EXPECT_TRUE(write(f, "abc"));
  EXPECT_TRUE(repo->nvRepoFileClose(f));
}

// After a change set failed its precondition the partition lock must be
// free for other tasks: they get a refusal, not a wait without end.
TEST_F(RepoTest, FailedPreconditionReleasesThePartitionLock) {
  partitionSemaRecord(PARTSEMA_SECONDARY)->state.counter = 41;
  NvRepoFile* f = repo->nvRepoFileCreate(r, "x");
  uint32_t count = 0;
  // The refusal may come from the write or from the close, so either one satisfies the check.
  EXPECT_FALSE(repo->nvRepoFileWrite(f, "abc", 3, &count) && repo->nvRepoFileClose(f));
  EXPECT_FALSE(fs::exists(at("RPSHD/DEV/x")));
  bool refused = false;
  std::thread other([&] {
    NvRepoFile* g = repo->nvRepoFileCreate(r, "y");
    uint32_t n = 0;
    // Only a refused finish counts. If the create or the write failed, `refused` would stay false
    // and the test would fail.
    refused = g != nullptr && repo->nvRepoFileWrite(g, "abc", 3, &n) && !repo->nvRepoFileTransactionFinish(g);
  });
  other.join();
  EXPECT_TRUE(refused);
  EXPECT_EQ(semaphore('C', 0), readFile(at("RPSHD/logfile.txt")));
}

TEST_F(RepoTest, SingleRepositoryWritesOnePartition) {
  NvRepository* single = nvSingleRepoCreate(fas[0], "ONE");
  ASSERT_NE(nullptr, single);
  NvRepoFile* f = single->nvRepoFileCreate(single->record, "x");
  uint32_t count = 0;
  EXPECT_TRUE(single->nvRepoFileWrite(f, "abc", 3, &count));
  EXPECT_TRUE(single->nvRepoFileClose(f));
  EXPECT_EQ("abc", readFile(at("RPSHD/ONE/x")));
  EXPECT_FALSE(fs::exists(at("RPSHDS/ONE")));
  // The single repository leaves the semaphore alone: the counter is still 0 after a completed
  // write.
  EXPECT_EQ(semaphore('C', 0), readFile(at("RPSHD/logfile.txt")));
  EXPECT_TRUE(nvSingleRepoDestroy(single));
}
