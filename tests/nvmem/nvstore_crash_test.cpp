// A change set interrupted at every step, by a crash, a torn write or a
// failing file operation, and a writer killed at random moments: the next
// start must name the moment's verdict, log what it repairs, and leave both
// partitions equal with every block holding its old or its new content.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "nvmem/nvrepo/nvdoublerepo.h"
#include "nvmem/nvrepo/partsema.h"
#include "nvstore_fixture.h"
#include "support/fault_fa.h"
#include "support/test_seed.h"

using namespace nvtest;
using testsupport::FaFault;

namespace {

const std::string kOld(300, 'o');
const std::string kNew(300, 'n');

// Runs `body` in a child process and answers its wait status.
template <typename Body>
int inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void bootOrExit() {
  bootRuntime();
  if (testing::Test::HasFailure()) _exit(20);
}

bool writeItem(const char* name, const std::string& content) {
  DmHandle h = 0;
  std::string text = std::string("/DATA=") + name + " /MODE=C";
  if (DmDeviceOpen("REMMEM", text.c_str(), &h) != 0) return false;
  uint32_t length = (uint32_t)content.size(), offset = 0, count = 0;
  DmDeviceIoControl(h, DMIOCTL_NV_SETDATALENGTH, &length, 4, nullptr, 0, nullptr);
  DmDeviceIoControl(h, DMIOCTL_NV_TRANSACTION_START, nullptr, 0, nullptr, 0, nullptr);
  bool ok = DmDeviceIoControl(h, DMIOCTL_NV_SETDATAOFFSET, &offset, 4, nullptr, 0, nullptr) == 0 &&
            DmDeviceWrite(h, content.data(), length, &count) == 0 && count == length &&
            DmDeviceIoControl(h, DMIOCTL_NV_TRANSACTION_FINISH, nullptr, 0, nullptr, 0, nullptr) == 0;
  return DmDeviceClose(h) == 0 && ok;
}

// A first start that leaves b0 and b1 with their old content on both sides.
void prepareOldBlocks() {
  int status = inChild([] {
    bootOrExit();
    if (!nvFileStorageCreate() || !writeItem("b0", kOld) || !writeItem("b1", kOld)) _exit(21);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The changing file operations of one change set on an existing item.
constexpr int kStepsPerChangeSet = 18;
// Indexes of the writes of the four semaphore steps and of the two data writes.
constexpr int kSemaWrites[] = {1, 7, 10, 16};
constexpr int kPrimaryDataWrite = 4, kSecondaryDataWrite = 13;

struct Moment {
  int step;
  FaFault fault;
};

// What the start must find when the change set stopped at `m`.
struct Expected {
  PartitionSemaVerdict verdict;
  bool newContent;
  bool repairsAFile;
};

Expected expect(const Moment& m) {
  int done = 0;
  for (int w : kSemaWrites) done += w < m.step;
  bool tornFirst = m.fault == FaFault::tornCrash && m.step == kSemaWrites[0];
  static constexpr PartitionSemaVerdict kByDone[] = {PARTSEMA_CONSISTENT, PARTSEMA_REPAIR_PRIMARY_ONE,
                                                     PARTSEMA_REPAIR_SECONDARY_ONE, PARTSEMA_REPAIR_SECONDARY_ONE,
                                                     PARTSEMA_CONSISTENT};
  Expected e{tornFirst ? PARTSEMA_REPAIR_PRIMARY_ONE : kByDone[done], done >= 2, false};
  bool tornData = m.fault == FaFault::tornCrash;
  if (e.verdict == PARTSEMA_REPAIR_PRIMARY_ONE)
    e.repairsAFile = m.step > kPrimaryDataWrite || (tornData && m.step == kPrimaryDataWrite);
  if (e.verdict == PARTSEMA_REPAIR_SECONDARY_ONE) e.repairsAFile = m.step <= kSecondaryDataWrite;
  return e;
}

// One change set of b0 through a repository over fault-injecting tables.
void interruptedChangeSet(const Moment& m) {
  bootOrExit();
  const char* params[] = {"/DEVICE=./RPSHD /RESTRICTED_ACCESS=0", "/DEVICE=./RPSHDS /RESTRICTED_ACCESS=0"};
  const char* names[] = {"RPSHD", "RPSHDS"};
  static FA_FILOWIO wrapped[2];
  for (int i = 0; i < 2; ++i) {
    if (DmDeviceInitByDriver(names[i], "DdNtFiLowio", params[i], nullptr) != 0) _exit(22);
    FA_FILOWIO* real = faCreate(names[i]);
    if (real == nullptr) _exit(22);
    wrapped[i] = testsupport::faFaultWrap(real);
  }
  if (!partitionSemaCreate(&wrapped[0], &wrapped[1]) || partitionSemaEvaluate() != PARTSEMA_CONSISTENT) _exit(23);
  NvRepository* repo = nvDoubleRepoCreate(&wrapped[0], &wrapped[1], "REMMEM");
  NvRepoFile* f = repo != nullptr ? repo->nvRepoFileOpen(repo->record, "b0") : nullptr;
  uint32_t count = 0;
  if (f == nullptr || !repo->nvRepoFileTransactionStart(f) || !repo->nvRepoFileSeek(f, 0) ||
      !repo->nvRepoFileWrite(f, kNew.data(), (uint32_t)kNew.size(), &count))
    _exit(24);
  testsupport::faFaultArm(m.step, m.fault);
  bool finished = repo->nvRepoFileTransactionFinish(f);
  if (m.step >= kStepsPerChangeSet) {
    if (!finished || testsupport::faFaultSteps() != kStepsPerChangeSet) _exit(25);
    return;
  }
  if (finished) _exit(26);
  // After a failed change set nothing more may be written until the next
  // start has repaired the pair.
  testsupport::faFaultArm(-1, FaFault::none);
  NvRepoFile* other = repo->nvRepoFileOpen(repo->record, "b1");
  if (other == nullptr || !repo->nvRepoFileTransactionStart(other) ||
      !repo->nvRepoFileWrite(other, kNew.data(), (uint32_t)kNew.size(), &count))
    _exit(27);
  if (repo->nvRepoFileTransactionFinish(other)) _exit(28);
  _exit(3);
}

class CrashMatrix : public StoreTest, public testing::WithParamInterface<Moment> {};

TEST_P(CrashMatrix, NextStartRepairsToOldOrNew) {
  const Moment m = GetParam();
  prepareOldBlocks();
  int status = inChild([&] { interruptedChangeSet(m); });
  if (m.step >= kStepsPerChangeSet) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  else if (m.fault == FaFault::fail) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  else ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;

  bootRuntime();
  ASSERT_TRUE(nvFileStorageCreate());
  Expected e = expect(m);
  EXPECT_EQ(e.verdict, nvFileStorageLastVerdict());
  if (e.repairsAFile) {
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ(26261u, logged[0].error);
    const char* side = e.verdict == PARTSEMA_REPAIR_PRIMARY_ONE ? "primary" : "secondary";
    EXPECT_EQ(std::string("One module on the ") + side +
                  " partition was inconsistent: b0 was restored from the other partition.",
              logged[0].text);
  } else {
    EXPECT_TRUE(logged.empty()) << logged[0].text;
  }
  auto primary = tree(at("RPSHD")), secondary = tree(at("RPSHDS"));
  EXPECT_EQ(primary, secondary);
  EXPECT_EQ(e.newContent ? kNew : kOld, primary["REMMEM/b0"]);
  EXPECT_EQ(kOld, primary["REMMEM/b1"]);
  EXPECT_EQ(semaphore('C', 0), primary["logfile.txt"]);
}

std::vector<Moment> moments() {
  std::vector<Moment> all;
  for (int step = 0; step <= kStepsPerChangeSet; ++step) {
    all.push_back({step, FaFault::crash});
    all.push_back({step, FaFault::fail});
  }
  for (int w : kSemaWrites) all.push_back({w, FaFault::tornCrash});
  all.push_back({kPrimaryDataWrite, FaFault::tornCrash});
  all.push_back({kSecondaryDataWrite, FaFault::tornCrash});
  return all;
}

std::string momentName(const testing::TestParamInfo<Moment>& info) {
  static const char* kinds[] = {"none", "fail", "crash", "torn"};
  return std::string(kinds[(int)info.param.fault]) + "_at_" + std::to_string(info.param.step);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CrashMatrix, testing::ValuesIn(moments()), momentName);

// A writer that rewrites four blocks through DdNvFile, killed at a random
// moment; each block is written whole with one byte value per generation.
// The byte on `ready` tells that every block has been written once.
void writeForever(int ready) {
  bootOrExit();
  if (!nvFileStorageCreate()) _exit(21);
  for (uint32_t generation = 1;; ++generation) {
    for (int block = 0; block < 4; ++block) {
      std::string name = "blk" + std::to_string(block);
      if (!writeItem(name.c_str(), std::string(4096, (char)('A' + (generation * 4 + block) % 50)))) _exit(22);
    }
    if (generation == 1 && write(ready, "x", 1) != 1) _exit(23);
  }
}

class RandomKill : public StoreTest, public testing::WithParamInterface<int> {};

TEST_P(RandomKill, EveryBlockIsWholeAfterTheRepair) {
  std::mt19937 random(testsupport::testSeed(1000 + GetParam()));
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t pid = fork();
  if (pid == 0) writeForever(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  usleep(random() % 20000);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;

  bootRuntime();
  ASSERT_TRUE(nvFileStorageCreate());
  std::set<PartitionSemaVerdict> possible = {PARTSEMA_REPAIR_PRIMARY_ONE, PARTSEMA_REPAIR_SECONDARY_ONE,
                                             PARTSEMA_CONSISTENT};
  EXPECT_TRUE(possible.count(nvFileStorageLastVerdict())) << nvFileStorageLastVerdict();
  for (const Entry& entry : logged) EXPECT_EQ(26261u, entry.error) << entry.text;
  auto primary = tree(at("RPSHD")), secondary = tree(at("RPSHDS"));
  EXPECT_EQ(primary, secondary);
  EXPECT_EQ(5u, primary.size());
  for (const auto& [name, content] : primary) {
    if (name == "logfile.txt") continue;
    ASSERT_EQ(4096u, content.size()) << name;
    EXPECT_EQ(std::string(4096, content[0]), content) << name << " holds a mix of two generations";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKill, testing::Range(0, 8));

}  // namespace
