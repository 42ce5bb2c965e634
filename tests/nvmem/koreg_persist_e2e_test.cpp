// Registry persistence over the real NV storage, end to end: each runtime
// is a forked child that brings the layers up in the order the start-up
// does, on one instance directory shared by the children of a test. What a
// child leaves on disk is read by the parent (never through the runtime),
// and a second child must find in the registry what the first one saved,
// also when the first one was killed before its last change was saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include <string>
#include <thread>

#include "configuration/koreg.h"
#include "configuration/sysconf/sysconf_nv.h"
#include "dd_io/dm.h"
#include "kernel/er_write.h"
#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_task.h"
#include "kernel/sysstate.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/koreg_nvstore.h"
#include "nvmem/nvblock/nvblock.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "support/temp_dir.h"
#include "support/test_seed.h"
#include "support/time_record.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const char* const kPortPath = "DEVICES/IF1/Port";
const char* const kPrimaryBlock = "RPSHD/REGMEM/koreg.nvs";
const char* const kSecondaryBlock = "RPSHDS/REGMEM/koreg.nvs";

std::string xmlWithPort(int value) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<tree xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\r\n"
         "\t<n ID=\"DEVICES\">\r\n"
         "\t\t<n ID=\"IF1\">\r\n"
         "\t\t\t<d ID=\"Port\" dt:dt=\"ui4\" NV=\"1\">" +
         std::to_string(value) +
         "</d>\r\n"
         "\t\t</n>\r\n"
         "\t</n>\r\n"
         "</tree>";
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The block's XML: its bytes up to the zero bytes that fill it up.
std::string xmlOf(const std::string& block) { return block.substr(0, block.find('\0')); }
std::string trimmed(const std::string& xml) { return xml.substr(0, xml.find_last_not_of("\r\n") + 1); }

// 0 when the system's xmllint accepts the document.
int xmllint(const std::string& document) {
  FILE* p = popen("xmllint --noout - 2>/dev/null", "w");
  if (!p) return -1;
  fwrite(document.data(), 1, document.size(), p);
  return pclose(p);
}

// Polls a condition that another task or process makes true; the window is
// generous so that a loaded machine does not fail the test.
template <typename Condition>
bool eventually(Condition condition, milliseconds limit = milliseconds(20000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return condition();
}

// ---- inside a child: one runtime ------------------------------------------

void makeKeys(const std::string& keyPath) {
  KORegPathHandle key = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, keyPath.c_str(), '/', 0, nullptr, &key)) << keyPath;
  KORegClosePath(key);
}

void setString(const std::string& path, const std::string& value) {
  ASSERT_EQ(0, KORegDirectSetValue(path.c_str(), 0, KOREG_TYPE_STRING, value.c_str(), (uint32_t)value.size() + 1))
      << path;
}

void setLong(const std::string& path, int32_t value, uint32_t flags) {
  ASSERT_EQ(0, KORegDirectSetValue(path.c_str(), flags, KOREG_TYPE_LONG, &value, 4)) << path;
}

// The device keys as the start-up's default configuration writes them.
void declareDevice(const std::string& name, const char* driver, int32_t type, const char* dependence) {
  std::string key = "DEVICES/" + name;
  makeKeys(key);
  setString(key + "/DDriverName", driver);
  setLong(key + "/DDriverType", type, 0);
  setLong(key + "/StartMode", 2, 0);
  if (dependence) {
    setString(key + "/DeviceParam", "");
    setString(key + "/DeviceDependence", dependence);
  }
}

// Logbook entries of the child, printed so that a failing run shows them.
void printLogbook(uint32_t error, uint32_t info, uint32_t, uint32_t, const char* text) {
  fprintf(stderr, "[child %d] logbook %u (info %u) %s\n", (int)getpid(), error, info, text ? text : "");
}

// The instance's shared time record: it must outlive every task, and the
// child never returns from main, so it is never destroyed.
testsupport::ScopedTimeRecord* g_record = nullptr;

SysStateBlock* sysState() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

// True once the saver has seen the end of the start-up: it then takes its
// configured priority and from there on saves what changes. Changes made
// before that are dropped by design, so a test must wait for it.
bool saverIsSaving() {
  RtkIdent task = RtkFindObjectByName("SysconfNvHandler");
  uint16_t priority = 0;
  return task != 0 && RtkGetTaskPriority(task, &priority) == 0 &&
         priority == GetObjectPriority("SysconfNvHandler", nullptr);
}

// Every layer up to the running saver, in the order the start-up brings
// them up, and then the end of the start-up. The registry load runs before
// the saver starts, so that the saver's first save already sees the loaded
// values.
void bringUp(const fs::path& instance) {
  ASSERT_EQ(0, chdir(instance.c_str()));
  g_record = new testsupport::ScopedTimeRecord;
  std::string base = instance.string();
  ASSERT_LT(base.size(), RTK_TIME_SHARED_BASE_DIR_SIZE);
  std::memcpy(reinterpret_cast<char*>(RtkGetTimeShared()) + RTK_TIME_SHARED_BASE_DIR_OFFSET, base.c_str(),
              base.size() + 1);
  ASSERT_EQ(0, RtkKernelInit());
  // The start-up is running until the last step below.
  sysState()->bootPhase = 1;
  ASSERT_EQ(0, fdiskInit(0));
  ASSERT_EQ(0, KORegInit());
  ASSERT_EQ(0, DmInit());
  ER_setWriteHook(printLogbook);
  ASSERT_EQ(0, DdNtFiLowioInstall(-5));
  ASSERT_EQ(0, DdNvFileInstall(-5));
  declareDevice("RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO, nullptr);
  declareDevice("RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO, nullptr);
  declareDevice("REGMEM", "DdNvFile", DM_TYPE_NV, "RPSHD");
  ASSERT_TRUE(nvFileStorageCreate());
  ASSERT_EQ(0, NvApiInit());
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_REGMEM));
  koregNvStoreInstall();
  const char* failure = nullptr;
  ASSERT_EQ(0, sysconfNvLoadRegistry(&failure)) << (failure ? failure : "");
  ASSERT_EQ(0, SysconfNvInit());
  ASSERT_NE(GetObjectPriority("SysconfNvHandler", nullptr), 55) << "the saver's phase change would not show";
  sysState()->bootPhase = 0;
  ASSERT_TRUE(eventually(saverIsSaving));
}

// The shutdown's part of it: the saver's last save, then the block layer's.
void shutDown() {
  SysconfNvExit();
  NvApiExit();
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_SHUTDOWN));
}

void setPort(int32_t value) {
  makeKeys("DEVICES/IF1");
  setLong(kPortPath, value, KOREG_FLAG_NV);
}

void expectPort(int32_t value) {
  uint32_t flags = 0, size = 4;
  KORegValueType type = 0;
  int32_t read = -1;
  ASSERT_EQ(0, KORegDirectQueryValueEx(kPortPath, '/', &flags, &type, &read, &size));
  EXPECT_EQ(KOREG_TYPE_LONG, type);
  EXPECT_EQ(4u, size);
  EXPECT_EQ(value, read);
  EXPECT_EQ(KOREG_FLAG_NV, flags & KOREG_FLAG_NV);
}

// True once both copies of the block on disk hold exactly this XML.
bool savedOnDisk(const fs::path& instance, int value) {
  std::string want = xmlWithPort(value);
  for (const char* copy : {kPrimaryBlock, kSecondaryBlock})
    if (trimmed(xmlOf(readFile(instance / copy))) != want) return false;
  return true;
}

// Ends a child: its gtest failures (already printed) become the exit code.
[[noreturn]] void endChild() {
  fflush(stdout);
  fflush(stderr);
  _exit(testing::Test::HasFailure() ? 1 : 0);
}

// ---- in the parent --------------------------------------------------------

template <typename Body>
pid_t spawn(Body body) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    endChild();
  }
  return pid;
}

// Runs `body` in a child and answers whether it ended normally with 0.
template <typename Body>
bool runChild(Body body) {
  pid_t pid = spawn(body);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PersistE2eTest : public testing::Test {
 protected:
  fs::path at(const std::string& relative) const { return instance.path() / relative; }

  // Both copies on disk are byte for byte equal and hold the saver's XML
  // with Port = `value`, which a validating parser accepts.
  void expectBlockOnDisk(int value) {
    ASSERT_TRUE(fs::exists(at(kPrimaryBlock)));
    ASSERT_TRUE(fs::exists(at(kSecondaryBlock)));
    std::string primary = readFile(at(kPrimaryBlock));
    std::string secondary = readFile(at(kSecondaryBlock));
    EXPECT_EQ(primary, secondary);
    std::string xml = xmlOf(primary);
    EXPECT_EQ(xmlWithPort(value), trimmed(xml));
    EXPECT_EQ(0, xmllint(xml)) << xml;
    // Only zero bytes follow the text.
    EXPECT_EQ(std::string::npos, primary.find_first_not_of('\0', xml.size()));
  }

  // A fresh runtime on the instance: it must read `value` back, and its own
  // start and orderly end must leave the saved block as it was.
  void secondRunReads(int value) {
    fs::path dir = instance.path();
    EXPECT_TRUE(runChild([&] {
      bringUp(dir);
      if (testing::Test::HasFailure()) return;
      expectPort(value);
      shutDown();
    }));
    expectBlockOnDisk(value);
  }

  testsupport::TempDir instance{"koregnv"};
};

TEST_F(PersistE2eTest, SavedAfterTheQuietTimeAndReadBackByTheNextRun) {
  fs::path dir = instance.path();
  ASSERT_TRUE(runChild([&] {
    bringUp(dir);
    if (testing::Test::HasFailure()) return;
    setPort(5);
    // The saver's own timing writes it, without any push from the test.
    EXPECT_TRUE(eventually([&] { return savedOnDisk(dir, 5); }));
    shutDown();
  }));
  expectBlockOnDisk(5);
  secondRunReads(5);
}

TEST_F(PersistE2eTest, OrderlyEndSavesAChangeThatWasStillWaitingForTheQuietTime) {
  fs::path dir = instance.path();
  ASSERT_TRUE(runChild([&] {
    bringUp(dir);
    if (testing::Test::HasFailure()) return;
    setPort(5);
    shutDown();
  }));
  expectBlockOnDisk(5);
  secondRunReads(5);
}

TEST_F(PersistE2eTest, ChangedValueReplacesTheSavedOneAcrossRuns) {
  fs::path dir = instance.path();
  ASSERT_TRUE(runChild([&] {
    bringUp(dir);
    if (testing::Test::HasFailure()) return;
    setPort(5);
    shutDown();
  }));
  // The second run loads 5, changes it, and the third finds the change.
  ASSERT_TRUE(runChild([&] {
    bringUp(dir);
    if (testing::Test::HasFailure()) return;
    expectPort(5);
    setPort(12345);
    EXPECT_TRUE(eventually([&] { return savedOnDisk(dir, 12345); }));
    shutDown();
  }));
  expectBlockOnDisk(12345);
  secondRunReads(12345);
}

// One run that saves 5, changes it to 7 and is killed at once, long before
// the quiet time ends. Answers false when the kill came too late, because
// the machine stalled the child for the whole quiet time and the save of 7
// had begun, so that the caller can try again (kills during a save are the
// next test's business).
bool killedBeforeTheSave(const fs::path& dir) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  pid_t pid = spawn([&] {
    close(ready[0]);
    bringUp(dir);
    if (testing::Test::HasFailure()) return;
    setPort(5);
    if (!eventually([&] { return savedOnDisk(dir, 5); })) {
      ADD_FAILURE() << "the first value was never saved";
      return;
    }
    setPort(7);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) return;
    // Waits for the kill; the quiet time must not be cut short by an exit.
    for (;;) pause();
  });
  close(ready[1]);
  char byte = 0;
  bool changed = read(ready[0], &byte, 1) == 1;
  kill(pid, SIGKILL);
  close(ready[0]);
  int status = 0;
  EXPECT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(changed) << "the first run ended before its change";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // Both copies still hold the first save, untouched by the change.
  return savedOnDisk(dir, 5);
}

TEST_F(PersistE2eTest, KillBeforeTheSaveLosesOnlyTheUnsavedChange) {
  bool lost = false;
  for (int attempt = 0; attempt < 5 && !lost && !HasFailure(); ++attempt) {
    fs::remove_all(at("RPSHD"));
    fs::remove_all(at("RPSHDS"));
    lost = killedBeforeTheSave(instance.path());
  }
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(lost) << "every kill came after the save of the change";
  secondRunReads(5);
}

// ---- kills at random moments of a stream of saves --------------------------

// A value large enough that writing one save takes a while, derived from
// the port number, so that a save mixed from two registry states shows.
const char* const kBlobPath = "DEVICES/IF1/Blob";
constexpr size_t kBlobBytes = 6000;

std::vector<uint8_t> blobFor(int32_t port) {
  std::vector<uint8_t> bytes(kBlobBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(port * 31 + i * 7);
  return bytes;
}

void setPortAndBlob(int32_t port) {
  makeKeys("DEVICES/IF1");
  std::vector<uint8_t> blob = blobFor(port);
  ASSERT_EQ(0, KORegDirectSetValue(kBlobPath, KOREG_FLAG_NV, KOREG_TYPE_BINARY, blob.data(), (uint32_t)blob.size()));
  setLong(kPortPath, port, KOREG_FLAG_NV);
}

// The port of the XML in both copies when they agree and are complete.
int32_t savedPort(const fs::path& instance) {
  std::string primary = xmlOf(readFile(instance / kPrimaryBlock));
  if (primary != xmlOf(readFile(instance / kSecondaryBlock))) return -1;
  const std::string tag = "<d ID=\"Port\" dt:dt=\"ui4\" NV=\"1\">";
  size_t at = primary.find(tag);
  if (at == std::string::npos || primary.find("</tree>") == std::string::npos) return -1;
  return std::atoi(primary.c_str() + at + tag.size());
}

TEST_F(PersistE2eTest, KillAtAnyMomentOfTheSavesLeavesOneCompleteSave) {
  std::mt19937 random(testsupport::testSeed(20240611));
  fs::path dir = instance.path();
  int32_t nextPort = 1;
  for (int round = 0; round < 9 && !HasFailure(); ++round) {
    int confirmations[2];
    ASSERT_EQ(0, pipe(confirmations));
    const int32_t first = nextPort;
    const int32_t before = std::max(savedPort(dir), 0);
    pid_t pid = spawn([&] {
      close(confirmations[0]);
      bringUp(dir);
      if (testing::Test::HasFailure()) return;
      int32_t up = -1;
      if (write(confirmations[1], &up, 4) != 4) return;
      // Each value once it is saved in both copies, then the next one.
      for (int32_t port = first;; ++port) {
        setPortAndBlob(port);
        if (testing::Test::HasFailure() || !eventually([&] { return savedPort(dir) == port; })) return;
        if (write(confirmations[1], &port, 4) != 4) return;
      }
    });
    close(confirmations[1]);
    int32_t word = -1;
    ASSERT_EQ(4, read(confirmations[0], &word, 4)) << "the run did not come up";
    std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, 1200)(random)));
    // Aims at the middle of a save: the primary partition's semaphore is
    // open while a change set is written, and the two copies differ
    // between the write of the primary and that of the secondary. Only an
    // aim: when it is not met in time, the kill comes anyway.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto aimed = [&] {
      if (round % 3 == 1) return readFile(at("RPSHD/logfile.txt")).substr(0, 1) == "O";
      if (round % 3 == 2) return readFile(at(kPrimaryBlock)) != readFile(at(kSecondaryBlock));
      return true;
    };
    while (!aimed() && std::chrono::steady_clock::now() < end) {
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended on its own: " << status;
    // The last value the run saw saved; the one after it may have been on
    // its way to the disk when the kill came. 0 stands for no saved value.
    int32_t confirmed = before;
    while (read(confirmations[0], &word, 4) == 4) confirmed = word;
    close(confirmations[0]);
    const int32_t inFlight = confirmed == before ? first : confirmed + 1;
    nextPort = inFlight + 1;
    auto allowed = [&](int32_t port) { return port == confirmed || port == inFlight; };

    EXPECT_TRUE(runChild([&] {
      bringUp(dir);
      if (testing::Test::HasFailure()) return;
      uint32_t flags = 0, size = 4;
      KORegValueType type = 0;
      int32_t port = 0;
      if (KORegDirectQueryValueEx(kPortPath, '/', &flags, &type, &port, &size) != 0) port = 0;
      EXPECT_TRUE(allowed(port)) << port << " after " << confirmed;
      if (port != 0) {
        EXPECT_EQ(KOREG_FLAG_NV, flags & KOREG_FLAG_NV);
        std::vector<uint8_t> blob(kBlobBytes + 16);
        size = (uint32_t)blob.size();
        ASSERT_EQ(0, KORegDirectQueryValueEx(kBlobPath, '/', &flags, &type, blob.data(), &size));
        blob.resize(size);
        EXPECT_TRUE(blob == blobFor(port)) << "the blob is not the one saved with port " << port;
      }
      shutDown();
    })) << "round " << round << ", last saved value " << confirmed;
    // The next run's own end left one complete save in both copies again.
    int32_t port = savedPort(dir);
    if (port == -1) port = fs::exists(at(kPrimaryBlock)) || fs::exists(at(kSecondaryBlock)) ? -1 : 0;
    EXPECT_TRUE(allowed(port)) << port << " after " << confirmed;
    if (port > 0) {
      EXPECT_EQ(0, xmllint(xmlOf(readFile(at(kPrimaryBlock)))));
    }
  }
}

}  // namespace
