/*
 * Checks how a start of the NV file storage judges and repairs its two partitions. Most tests lay
 * down semaphore files and blocks first, then boot the runtime, call nvFileStorageCreate and
 * compare the verdict, the captured log entries and the files left behind. The verdict table and
 * the script action test open the devices themselves and call the semaphore functions directly, so
 * no repair changes what they look at. Expected semaphore bytes come from the fixture's
 * `semaphore`: a letter, ten digits, a zero byte and four hash bytes, 16 in all.
 */
#include "nvmem/nvfilestorage/nvfs.h"
#include "nvmem/nvfilestorage/nvfs_scripts.h"
#include "nvmem/nvrepo/partsema.h"
#include "nvmem/nvrepo/partsema_image.h"
#include "nvstore_fixture.h"

using namespace nvtest;

TEST_F(StoreTest, FirstStartCreatesBothPartitionsAndClosedSemaphores) {
  bootRuntime();
  ASSERT_TRUE(nvFileStorageCreate());
  EXPECT_EQ(PARTSEMA_CONSISTENT, nvFileStorageLastVerdict());
  for (const char* partition : {"RPSHD", "RPSHDS"}) {
    EXPECT_TRUE(fs::is_directory(at(partition))) << partition;
    EXPECT_TRUE(fs::is_directory(at(std::string(partition) + "/REMMEM"))) << partition;
    std::string bytes = readFile(at(std::string(partition) + "/logfile.txt"));
    EXPECT_EQ(semaphore('C', 0), bytes) << partition;
    // Pins the spelling with a literal, independent of the helper that builds the other expected
    // values.
    EXPECT_EQ(std::string("C0000000000", 11), bytes.substr(0, 11));
  }
  char param[128] = "";
  uint32_t size = sizeof param;
  KORegValueType type = 0;
  // bootRuntime declares the partition devices without this value, so finding it here shows that
  // the start itself entered it in the registry.
  ASSERT_EQ(0, KORegDirectQueryValue("DEVICES/RPSHDS/DeviceParam", &type, param, &size));
  EXPECT_STREQ("/DEVICE=./RPSHDS /RESTRICTED_ACCESS=0", param);
  EXPECT_TRUE(logged.empty());
}

TEST_F(StoreTest, DeviceKeysOfOtherStartModesAreNotTaken) {
  bootRuntime();
  // Differs from REMMEM in its start mode, 3 instead of 2, and that alone keeps the start from
  // creating a directory for it.
  declareDevice("USERRAM", "DdNvFile", DM_TYPE_NV, 3);
  ASSERT_TRUE(nvFileStorageCreate());
  EXPECT_TRUE(fs::is_directory(at("RPSHD/REMMEM")));
  EXPECT_FALSE(fs::exists(at("RPSHD/USERRAM")));
}

TEST_F(StoreTest, OpenPrimarySemaphoreIsRepairedFromTheSecondary) {
  // The primary is open and one ahead of the closed secondary, as after a change that stopped
  // while the primary was being written. The secondary therefore still holds the complete old
  // block and serves as the source.
  writeFile(at("RPSHD/logfile.txt"), semaphore('O', 4));
  writeFile(at("RPSHDS/logfile.txt"), semaphore('C', 3));
  writeFile(at("RPSHD/REMMEM/blk"), "half-written");
  writeFile(at("RPSHDS/REMMEM/blk"), "complete-old");
  bootRuntime();
  ASSERT_TRUE(nvFileStorageCreate());
  EXPECT_EQ(PARTSEMA_REPAIR_PRIMARY_ONE, nvFileStorageLastVerdict());
  EXPECT_EQ("complete-old", readFile(at("RPSHD/REMMEM/blk")));
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ(26261u, logged[0].error);
  EXPECT_EQ("One module on the primary partition was inconsistent: blk was restored from the other partition.",
            logged[0].text);
  // The repair ends by starting the count afresh: the counter is 0, not 3 or 4.
  EXPECT_EQ(semaphore('C', 0), readFile(at("RPSHD/logfile.txt")));
}

TEST_F(StoreTest, DamagedPartitionsFailTheStartAndKeepTheSemaphores) {
  // Both sides are closed, but a lead of two is more than one interrupted change can leave, so
  // neither side is taken as a source.
  writeFile(at("RPSHD/logfile.txt"), semaphore('C', 9));
  writeFile(at("RPSHDS/logfile.txt"), semaphore('C', 7));
  bootRuntime();
  EXPECT_FALSE(nvFileStorageCreate());
  EXPECT_EQ(PARTSEMA_DAMAGED, nvFileStorageLastVerdict());
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ(26262u, logged[0].error);
  EXPECT_EQ("The safe module system is damaged beyond repair. Restoring the partition is not possible.", logged[0].text);
  // A failed start leaves the counter at 9, whereas a repair would have reset it to 0.
  EXPECT_EQ(semaphore('C', 9), readFile(at("RPSHD/logfile.txt")));
}

struct VerdictCase {
  const char* name;
  std::string primary;  // file content; "-" = no file
  std::string secondary;
  PartitionSemaVerdict verdict;
};

// The semaphore files as the start finds them, read through the real
// partition devices, against the verdict of the evaluation.
TEST_F(StoreTest, VerdictTable) {
  // One byte short of the full 16, so the last hash byte is missing.
  std::string torn = semaphore('C', 5).substr(0, 15);
  std::string badHash = semaphore('C', 5);
  // Turns the third counter digit from '0' into '1'. The text now reads C0010000005 while the hash
  // still belongs to C0000000005.
  badHash[3] ^= 1;
  // Each repair row has a valid closed semaphore on the side that is copied from. A missing file
  // on the other side asks for a repair of everything, while an open, torn or wrongly hashed one
  // asks for a single module. With two readable semaphores the primary may lead by at most one:
  // O6/C5 repairs the primary, C6/C5 the secondary, and C7/C5 or C5/C6 is damaged.
  const VerdictCase cases[] = {
      {"both missing", "-", "-", PARTSEMA_CONSISTENT},
      {"missing/other", "-", semaphore('O', 5), PARTSEMA_DAMAGED},
      {"missing/closed", "-", semaphore('C', 5), PARTSEMA_REPAIR_PRIMARY_ALL},
      {"other/missing", torn, "-", PARTSEMA_DAMAGED},
      {"other/other", badHash, torn, PARTSEMA_DAMAGED},
      {"open/closed equal", semaphore('O', 5), semaphore('C', 5), PARTSEMA_REPAIR_PRIMARY_ONE},
      {"open ahead by one", semaphore('O', 6), semaphore('C', 5), PARTSEMA_REPAIR_PRIMARY_ONE},
      {"open ahead by two", semaphore('O', 7), semaphore('C', 5), PARTSEMA_DAMAGED},
      {"torn/closed", torn, semaphore('C', 5), PARTSEMA_REPAIR_PRIMARY_ONE},
      {"closed/missing", semaphore('C', 5), "-", PARTSEMA_REPAIR_SECONDARY_ALL},
      {"closed/open equal", semaphore('C', 6), semaphore('O', 6), PARTSEMA_REPAIR_SECONDARY_ONE},
      {"closed/open two ahead", semaphore('C', 8), semaphore('O', 6), PARTSEMA_DAMAGED},
      {"closed/bad hash", semaphore('C', 6), badHash, PARTSEMA_REPAIR_SECONDARY_ONE},
      {"closed equal", semaphore('C', 5), semaphore('C', 5), PARTSEMA_CONSISTENT},
      {"closed one ahead", semaphore('C', 6), semaphore('C', 5), PARTSEMA_REPAIR_SECONDARY_ONE},
      {"closed two ahead", semaphore('C', 7), semaphore('C', 5), PARTSEMA_DAMAGED},
      {"secondary ahead", semaphore('C', 5), semaphore('C', 6), PARTSEMA_DAMAGED},
  };
  bootRuntime();
  ASSERT_EQ(0, DmDeviceInitByDriver("RPSHD", "DdNtFiLowio", "/DEVICE=./RPSHD /RESTRICTED_ACCESS=0", nullptr));
  ASSERT_EQ(0, DmDeviceInitByDriver("RPSHDS", "DdNtFiLowio", "/DEVICE=./RPSHDS /RESTRICTED_ACCESS=0", nullptr));
  FA_FILOWIO* p = faCreate("RPSHD");
  FA_FILOWIO* s = faCreate("RPSHDS");
  for (const VerdictCase& c : cases) {
    // Both files go first, because a row with "-" writes nothing and would otherwise be judged by
    // the files of the row before.
    fs::remove(at("RPSHD/logfile.txt"));
    fs::remove(at("RPSHDS/logfile.txt"));
    if (c.primary != "-") writeFile(at("RPSHD/logfile.txt"), c.primary);
    if (c.secondary != "-") writeFile(at("RPSHDS/logfile.txt"), c.secondary);
    ASSERT_TRUE(partitionSemaCreate(p, s)) << c.name;
    EXPECT_EQ(c.verdict, partitionSemaEvaluate()) << c.name;
    ASSERT_TRUE(partitionSemaDestroy()) << c.name;
  }
  faDestroy(p);
  faDestroy(s);
}

TEST(PartitionSemaImage, SetOpenKeepsANonZeroCounterAndEncodesAsSpelled) {
  PartitionSemaImage image = partitionSemaEncode(true, 1);
  // Comparing whole strings also fixes the size of the image at 16 bytes, without padding.
  EXPECT_EQ(semaphore('O', 1), std::string(reinterpret_cast<const char*>(&image), sizeof image));
  std::string bytes = semaphore('C', 42);
  PartitionSemaDecoded d =
      partitionSemaDecode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_TRUE(d.valid && d.closed);
  EXPECT_EQ(42, d.counter);
  // The same valid bytes with the last one cut off must be rejected on length.
  EXPECT_FALSE(partitionSemaDecode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), 15)).valid);
}

TEST_F(StoreTest, ScriptActionsOpenAndInvalidateTheSemaphores) {
  writeFile(at("RPSHD/logfile.txt"), semaphore('C', 5));
  writeFile(at("RPSHDS/logfile.txt"), semaphore('C', 5));
  bootRuntime();
  ASSERT_EQ(0, DmDeviceInitByDriver("RPSHD", "DdNtFiLowio", "/DEVICE=./RPSHD /RESTRICTED_ACCESS=0", nullptr));
  ASSERT_EQ(0, DmDeviceInitByDriver("RPSHDS", "DdNtFiLowio", "/DEVICE=./RPSHDS /RESTRICTED_ACCESS=0", nullptr));
  FA_FILOWIO* p = faCreate("RPSHD");
  FA_FILOWIO* s = faCreate("RPSHDS");
  ASSERT_TRUE(partitionSemaCreate(p, s));
  partitionSemaSetOpen(partitionSemaRecord(PARTSEMA_PRIMARY));
  // Opening changes the letter and the hash on the partition but keeps the counter at 5.
  EXPECT_EQ(semaphore('O', 5), readFile(at("RPSHD/logfile.txt")));
  partitionSemaInvalidate(partitionSemaRecord(PARTSEMA_SECONDARY));
  std::string invalid = semaphore('C', 5);
  // Index 12 is the first hash byte, after eleven characters and the zero byte. The text still
  // says closed with counter 5, but the hash no longer fits it.
  invalid[12] = (char)(invalid[12] + 1);
  EXPECT_EQ(invalid, readFile(at("RPSHDS/logfile.txt")));
  // Brings the records in line with the files before the evaluation. An open primary and an
  // invalid secondary leave no closed side to copy from, hence the damaged verdict.
  partitionSemaRead(partitionSemaRecord(PARTSEMA_PRIMARY));
  partitionSemaRead(partitionSemaRecord(PARTSEMA_SECONDARY));
  EXPECT_EQ(PARTSEMA_DAMAGED, partitionSemaEvaluate());
  ASSERT_TRUE(partitionSemaDestroy());
  faDestroy(p);
  faDestroy(s);
}

// Queued block changes land after the evaluation and before the repair: a
// damaged secondary copy is put back from the primary by the same start.
TEST_F(StoreTest, QueuedBlockWriteRunsBeforeTheRepair) {
  // The secondary gets no semaphore file, which leads to a repair of the whole partition. Its
  // block starts out equal to the primary's, so the queued write is the only source of damage.
  writeFile(at("RPSHD/logfile.txt"), semaphore('C', 3));
  writeFile(at("RPSHD/REMMEM/blk"), "good");
  writeFile(at("RPSHDS/REMMEM/blk"), "good");
  bootRuntime();
  // Partition indexes are 0 for the primary and 1 for the secondary; 2 is refused without even
  // creating the queue directory.
  EXPECT_FALSE(kopasNvBlockScriptWrite(2, "REMMEM", "blk", "bad", 3));
  EXPECT_FALSE(kopasNvBlockScriptRemove(2, "REMMEM", "blk"));
  EXPECT_FALSE(fs::exists(at("KoPas")));
  ASSERT_TRUE(kopasNvBlockScriptWrite(1, "REMMEM", "blk", "bad", 3));
  // A queued write is a file named after partition, device and block that holds the new content.
  // The start removes it once it has been applied.
  EXPECT_EQ("bad", readFile(at("KoPas/RPSHDS_REMMEM_blk")));
  ASSERT_TRUE(nvFileStorageCreate());
  EXPECT_EQ(PARTSEMA_REPAIR_SECONDARY_ALL, nvFileStorageLastVerdict());
  // If the queued write ran after the repair, "bad" would still be here.
  EXPECT_EQ("good", readFile(at("RPSHDS/REMMEM/blk")));
  EXPECT_FALSE(fs::exists(at("KoPas/RPSHDS_REMMEM_blk")));
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ("The secondary partition contained inconsistent data. ", logged[0].text);
}

TEST_F(StoreTest, QueuedBlockRemoveTakesTheFileAway) {
  // Equal closed semaphores give a consistent verdict, so no repair runs and the missing block can
  // only be the work of the queued removal.
  writeFile(at("RPSHD/logfile.txt"), semaphore('C', 0));
  writeFile(at("RPSHDS/logfile.txt"), semaphore('C', 0));
  writeFile(at("RPSHD/REMMEM/blk"), "data");
  bootRuntime();
  ASSERT_TRUE(kopasNvBlockScriptRemove(0, "REMMEM", "blk"));
  ASSERT_TRUE(nvFileStorageCreate());
  EXPECT_FALSE(fs::exists(at("RPSHD/REMMEM/blk")));
}
