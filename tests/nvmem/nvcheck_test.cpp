/*
 * Checks the comparison and repair of two mirrored partitions, and the choice of which partition
 * to format. The partition tests build directory trees on disk, open both sides as file handles
 * and run the comparison alone or the repair that relies on it. They then look at the trees, the
 * result and the logbook text, since a repair can fail and still log. The formatting choice is
 * tested apart from that, with fake partitions that give preset answers.
 */
#include "nvmem/nvcheck/nvcheck.h"
#include "nvmem/nvcheck/pafdisk.h"
#include "nvmem/nvfilestorage/nvfs_state.h"
#include "nvstore_fixture.h"
#include "support/fault_fa.h"

using namespace nvtest;

class CheckTest : public StoreTest {
 protected:
  // The base prepares the store and the runtime is booted before the partitions are opened.
  // TearDown goes the other way and destroys both handles before the base cleans up. Index 0 is
  // the primary partition, index 1 the secondary.
  void SetUp() override {
    StoreTest::SetUp();
    bootRuntime();
    openPartitions(fas);
  }
  void TearDown() override {
    for (FA_FILOWIO* fa : fas) faDestroy(fa);
    StoreTest::TearDown();
  }
  struct Diff {
    std::string path, name;
    int kind;
    bool operator==(const Diff&) const = default;
  };
  // Copies the differences into plain values and frees the list, so a test can compare them with
  // an expected vector in one step.
  std::vector<Diff> compare(FA_FILOWIO* source, FA_FILOWIO* target, bool* ok) {
    kolistHead diffs;
    kolistHeadInit(&diffs);
    *ok = partitionCompare(source, target, &diffs, nvCheckSemaphoreFilter);
    std::vector<Diff> found;
    for (kolistNode* n = kolistNext(kolistHeadAsNode(&diffs)); n != nullptr; n = kolistNext(n)) {
      // The cast relies on the list node being at the start of NvBlockDiff.
      auto* d = reinterpret_cast<NvBlockDiff*>(n);
      found.push_back({d->path, d->name, d->kind});
    }
    EXPECT_TRUE(nvBlockDiffListFree(&diffs));
    return found;
  }
  FA_FILOWIO* fas[2] = {};
};

TEST_F(CheckTest, FindsEveryKindOfDifferenceAndRepairsAllOfThem) {
  // The two files have equal length and differ only in the last of 40000 bytes, so a comparison
  // that stops early would miss it.
  std::string big(40000, 'x'), bigChanged = big;
  bigChanged.back() = 'y';
  writeFile(at("RPSHD/logfile.txt"), "primary");
  writeFile(at("RPSHDS/logfile.txt"), "secondary");
  writeFile(at("RPSHD/DEV/same"), "s");
  writeFile(at("RPSHDS/DEV/same"), "s");
  writeFile(at("RPSHD/DEV/big"), big);
  writeFile(at("RPSHDS/DEV/big"), bigChanged);
  writeFile(at("RPSHD/DEV/new"), "n");
  writeFile(at("RPSHDS/DEV/stale"), "old");
  // Only the logfile.txt at the root is left out of the comparison; one of the same name in a
  // subdirectory counts like any other file.
  writeFile(at("RPSHD/DEV/logfile.txt"), "nested");
  writeFile(at("RPSHDS/GONE/a"), "a");
  bool ok = false;
  // The order matters: sorted by directory, then by name. "same" is missing because both sides
  // agree.
  std::vector<Diff> expected = {{"DEV", "big", NVDIFF_DIFFERENT},
                                {"DEV", "logfile.txt", NVDIFF_ONLY_SOURCE},
                                {"DEV", "new", NVDIFF_ONLY_SOURCE},
                                {"DEV", "stale", NVDIFF_ONLY_TARGET},
                                {"GONE", "a", NVDIFF_ONLY_TARGET}};
  EXPECT_EQ(expected, compare(fas[0], fas[1], &ok));
  EXPECT_TRUE(ok);

  // The primary is the source here: "big" is overwritten, "new" and the nested logfile.txt are
  // created, "stale" and "a" are deleted.
  EXPECT_TRUE(checkAndRepairNvBlocks(PARTSEMA_REPAIR_SECONDARY_ALL, fas[0], fas[1]));
  auto primary = tree(at("RPSHD")), secondary = tree(at("RPSHDS"));
  // The root logfiles still differ after the repair, so they are taken out before the trees are
  // compared.
  primary.erase("logfile.txt");
  secondary.erase("logfile.txt");
  EXPECT_TRUE(primary == secondary);
  // Big, logfile.txt, new and same remain under DEV. GONE loses its file but stays as an empty
  // directory.
  EXPECT_EQ(4u, secondary.size());
  EXPECT_TRUE(fs::is_directory(at("RPSHDS/GONE")));
  EXPECT_EQ("secondary", readFile(at("RPSHDS/logfile.txt")));
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ(26261u, logged[0].error);
  EXPECT_EQ("The secondary partition contained inconsistent data. ", logged[0].text);
}

TEST_F(CheckTest, OneChangeSetVerdictRefusesTwoDifferences) {
  writeFile(at("RPSHD/DEV/a"), "new-a");
  writeFile(at("RPSHDS/DEV/a"), "old-a");
  writeFile(at("RPSHD/DEV/b"), "new-b");
  // This verdict allows a single difference. With two, nothing is written at all: "a" keeps its
  // old text and "b" is not created. The logbook text still lists both items and ends with the
  // failure sentence.
  EXPECT_FALSE(checkAndRepairNvBlocks(PARTSEMA_REPAIR_SECONDARY_ONE, fas[0], fas[1]));
  EXPECT_EQ("old-a", readFile(at("RPSHDS/DEV/a")));
  EXPECT_FALSE(fs::exists(at("RPSHDS/DEV/b")));
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ(26262u, logged[0].error);
  EXPECT_EQ(
      "One module on the secondary partition was inconsistent: a was restored from the other partition.b was "
      "restored (created) from the other partition.Restoring the partition failed.",
      logged[0].text);
}

TEST_F(CheckTest, OneChangeSetVerdictWithoutDifferenceWritesNoLogbookEntry) {
  writeFile(at("RPSHD/DEV/a"), "same");
  writeFile(at("RPSHDS/DEV/a"), "same");
  EXPECT_TRUE(checkAndRepairNvBlocks(PARTSEMA_REPAIR_PRIMARY_ONE, fas[0], fas[1]));
  EXPECT_TRUE(logged.empty());
}

// Files that cannot be read cannot be shown equal: they count as different,
// and the repair that then cannot read them fails instead of passing.
TEST_F(CheckTest, ReadFailureCountsAsDifference) {
  writeFile(at("RPSHD/DEV/a"), "same");
  writeFile(at("RPSHDS/DEV/a"), "same");
  FA_FILOWIO source = testsupport::faFaultWrap(fas[0]);
  FA_FILOWIO target = testsupport::faFaultWrap(fas[1]);
  // The switch takes no handle and so acts on both wrapped partitions. It is turned off again at
  // the end of the test.
  testsupport::faFaultFailReads(true);
  bool ok = false;
  EXPECT_EQ((std::vector<Diff>{{"DEV", "a", NVDIFF_DIFFERENT}}), compare(&source, &target, &ok));
  // An unreadable file is reported as a difference, not as a failed comparison, so ok stays true.
  EXPECT_TRUE(ok);
  EXPECT_FALSE(checkAndRepairNvBlocks(PARTSEMA_REPAIR_SECONDARY_ALL, &source, &target));
  testsupport::faFaultFailReads(false);
}

TEST_F(CheckTest, LongMessagesAreCutNotOverrun) {
  kolistHead diffs;
  kolistHeadInit(&diffs);
  // The twenty names alone come to 610 characters, well beyond the 255 the logged text may hold.
  for (int i = 0; i < 20; ++i) {
    std::string name = "a-rather-long-data-item-name-" + std::to_string(i);
    writeFile(at("RPSHD/" + name), "x");
  }
  bool ok = partitionCompare(fas[0], fas[1], &diffs, nullptr);
  EXPECT_TRUE(ok);
  logRepair(true, 1, &diffs);
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ(255u, logged[0].text.size());
  EXPECT_EQ(0u, logged[0].text.find("One module on the primary partition was inconsistent: a-rather-long"));
  EXPECT_TRUE(nvBlockDiffListFree(&diffs));
}

namespace {

// A partition whose answers the case sets; the root text says which.
struct FakeAnswer {
  bool queryOk;
  bool needs;
};
FakeAnswer fakeAnswers[2];

// The digit in the root text picks the answer: "0" reads entry 0 and "1" entry 1. One function can
// thus serve both partitions.
bool fakeNeeds(PaFdisk* p, bool* needs) {
  const FakeAnswer& a = fakeAnswers[p->root[0] - '0'];
  *needs = a.needs;
  return a.queryOk;
}
bool fakeFormat(PaFdisk*) { return true; }

}  // namespace

TEST(CheckPartitions, FormatsAtMostOnePartition) {
  struct Case {
    FakeAnswer primary, secondary;
    bool ok;
    int toFormat;  // -1 none, 0 primary, 1 secondary
  };
  // One partition in need is chosen, and none in need is a success with nothing chosen. Both in
  // need, or a failed query on either side, is a failure with nothing chosen.
  const Case cases[] = {
      {{true, false}, {true, false}, true, -1},  {{true, false}, {true, true}, true, 1},
      {{true, true}, {true, false}, true, 0},    {{true, true}, {true, true}, false, -1},
      {{false, false}, {true, false}, false, -1}, {{true, false}, {false, false}, false, -1},
  };
  PaFdisk primary{"0", fakeNeeds, fakeFormat}, secondary{"1", fakeNeeds, fakeFormat};
  for (const Case& c : cases) {
    fakeAnswers[0] = c.primary;
    fakeAnswers[1] = c.secondary;
    // Starts non-null, so the cases that expect null prove that the call cleared it.
    PaFdisk* chosen = &primary;
    EXPECT_EQ(c.ok, checkPartitions(&primary, &secondary, &chosen));
    PaFdisk* expected = c.toFormat < 0 ? nullptr : c.toFormat == 0 ? &primary : &secondary;
    EXPECT_EQ(expected, chosen);
  }
}

TEST_F(CheckTest, SimulatorPartitionsAreNeverFormatted) {
  writeFile(at("keep"), "x");
  EXPECT_TRUE(nvCheckFormatPartitions(fdiskGetPartition0Path(), fdiskGetPartition1Path()));
  EXPECT_EQ("x", readFile(at("keep")));
}
