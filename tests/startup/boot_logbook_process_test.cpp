// The boot's NV part in the running ferrant, started by ferrantloader in a
// temporary instance directory: the first run makes the NV storage and the
// logbooks in it; the next run on the same directory finds them again and
// adds the entries of its own start (here: the repair of a damaged
// secondary partition, which the NV check reports before the logbooks are
// loaded); a run ended by "kill -9" leaves what was flushed before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot_logbook_reader.h"
#include "host/host_shm.h"
#include "nvmem/nvcheck/nvcheck.h"
#include "support/test_instance.h"
#include "tools/loader/loader_record.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kBin = FERRANT_BIN_DIR;
const std::string kLoader = kBin + "/ferrantloader";
constexpr uint32_t kCreated = 31280;
const char* const kCreatedText = "base log module created";
const char* const kRepairText = "The secondary partition contained inconsistent data.";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The items of `device` on the partition that hold `bytes`.
std::vector<fs::path> filesHolding(const fs::path& partition, const char* device, const std::string& bytes) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(partition / device, ec))
    if (readFile(e.path()).find(bytes) != std::string::npos) found.push_back(e.path());
  return found;
}

HostPid ferrantOf(const testsupport::TestInstance& instance) {
  for (const HostProcessInfo& p : hostProcessList())
    if (p.cwd == instance.dir() && p.exe == kBin + "/ferrant") return p.pid;
  return 0;
}

// Starts the instance through the loader and waits until the boot is
// through: it tells the loader the boot mode last.
HostPid startBooted(testsupport::TestInstance& instance) {
  HostPid loader = instance.spawn(kLoader, {"start", instance.dir()});
  if (loader == 0) return 0;
  bool booted = testsupport::waitFor(
      [&] {
        HostShm* shm = hostShmOpen(instance.object(kSimMappingPrefix));
        bool done = shm && loaderGetBootMode(static_cast<RtkTimeShared*>(hostShmAddress(shm))) != 0;
        hostShmClose(shm);
        return done;
      },
      20s);
  return booted ? loader : 0;
}

void stopThroughLoader(testsupport::TestInstance& instance, HostPid loader) {
  HostPid stop = instance.spawn(kLoader, {"stop", instance.dir()});
  ASSERT_NE(stop, 0);
  int code = -1;
  ASSERT_EQ(hostProcessWait(stop, 10000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(hostProcessWait(loader, 20000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
}

// A run that ended while it wrote the secondary partition: its semaphore
// and one of its items are gone, so the next start repairs it from the
// primary and says so in the system logbook.
void damageSecondary(const testsupport::TestInstance& instance) {
  fs::path secondary = fs::path(instance.dir()) / "RPSHDS";
  std::vector<fs::path> books = filesHolding(secondary, "SYSROM", kCreatedText);
  ASSERT_FALSE(books.empty());
  ASSERT_TRUE(fs::remove(books.back()));
  ASSERT_TRUE(fs::remove(secondary / "logfile.txt"));
}

// The first run of a fresh directory, stopped in order.
void firstRun(testsupport::TestInstance& instance) {
  HostPid loader = startBooted(instance);
  ASSERT_NE(loader, 0);
  stopThroughLoader(instance, loader);
}

TEST(BootLogbookProcess, SecondRunFindsTheFirstRunsLogbooksAndAddsItsOwnEntries) {
  testsupport::TestInstance instance("books");
  ASSERT_NO_FATAL_FAILURE(firstRun(instance));
  // The NV storage of the instance: both partitions with their semaphores,
  // a directory per NV device, the logbooks in the system flash.
  fs::path dir = instance.dir();
  for (const char* partition : {"RPSHD", "RPSHDS"}) {
    EXPECT_EQ(fs::file_size(dir / partition / "logfile.txt"), 16u) << partition;
    for (const char* device : {"SYSROM", "USERROM", "USERRAM"}) EXPECT_TRUE(fs::is_directory(dir / partition / device));
    // The system and the user logbook, each with its first record.
    EXPECT_EQ(filesHolding(dir / partition, "SYSROM", kCreatedText).size(), 2u) << partition;
  }

  ASSERT_NO_FATAL_FAILURE(damageSecondary(instance));
  HostPid loader = startBooted(instance);
  ASSERT_NE(loader, 0);
  ASSERT_NO_FATAL_FAILURE(stopThroughLoader(instance, loader));

  testsupport::ScopedTimeRecord record;
  ASSERT_NO_FATAL_FAILURE(booktest::bringUpStorage(instance.dir(), record));
  std::vector<booktest::Record> sys = booktest::records("$kologsys");
  ASSERT_FALSE(sys.empty());
  // Made once, by the first run; the second found it and wrote after it.
  EXPECT_EQ(sys.front().code, kCreated);
  EXPECT_EQ(sys.front().text, kCreatedText);
  EXPECT_EQ(booktest::withCode(sys, kCreated).size(), 1u);
  std::vector<booktest::Record> repaired = booktest::withCode(sys, NVCHECK_EV_REPAIRED);
  ASSERT_EQ(repaired.size(), 1u);
  EXPECT_GT(repaired[0].id, sys.front().id);
  EXPECT_EQ(repaired[0].text.rfind(kRepairText, 0), 0u) << repaired[0].text;
  std::vector<booktest::Record> usr = booktest::records("$kologusr");
  ASSERT_EQ(usr.size(), 1u);
  EXPECT_EQ(usr[0].code, kCreated);
}

TEST(BootLogbookProcess, KilledRunKeepsWhatWasFlushedBeforeTheKill) {
  testsupport::TestInstance instance("bookkill");
  ASSERT_NO_FATAL_FAILURE(firstRun(instance));
  ASSERT_NO_FATAL_FAILURE(damageSecondary(instance));
  HostPid loader = startBooted(instance);
  ASSERT_NE(loader, 0);
  // The entry of this start has reached the primary partition.
  fs::path primary = fs::path(instance.dir()) / "RPSHD";
  ASSERT_TRUE(testsupport::waitFor([&] { return !filesHolding(primary, "SYSROM", kRepairText).empty(); }, 20s));
  HostPid ferrant = ferrantOf(instance);
  ASSERT_NE(ferrant, 0);
  ASSERT_EQ(::kill(ferrant, SIGKILL), 0);
  int code = 0;
  ASSERT_EQ(hostProcessWait(loader, 20000, &code), HostWaitResult::Exited);

  testsupport::ScopedTimeRecord record;
  ASSERT_NO_FATAL_FAILURE(booktest::bringUpStorage(instance.dir(), record));
  std::vector<booktest::Record> sys = booktest::records("$kologsys");
  ASSERT_FALSE(sys.empty());
  EXPECT_EQ(sys.front().code, kCreated);
  EXPECT_EQ(booktest::withCode(sys, NVCHECK_EV_REPAIRED).size(), 1u);
}

}  // namespace
