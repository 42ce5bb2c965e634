// ferrantloader as a process: it makes the instance's objects, starts
// ferrant, serves the controls and ends with ferrant.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_instance.h"
#include "tools/loader/loader_record.h"

namespace {

using namespace std::chrono_literals;

// Runs the real loader binary on temporary instances and watches it from outside through its exit
// codes, the shared time record, the named events and the process list. A long-lived loader is
// spawned with "start", while the short subcommands run to their end through a shell. Tests that
// look into a running instance first wait until its record is marked up, and those that signal or
// kill wait until its ferrant shows in the process list as well. The exit code of the loader is
// read last, after the stop, signal or kill that ends it.
const std::string kBin = FERRANT_BIN_DIR;
const std::string kLoader = kBin + "/ferrantloader";

// Runs a loader subcommand to its end; stdout goes to `out` when given.
int runLoader(testsupport::TestInstance& instance, const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string outFile = instance.dir() + "/command.out";
  std::string cmd = kLoader;
  // The quotes keep an argument such as "ab c" in one piece through the shell, so an argument must
  // not hold a single quote itself.
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " >'" + outFile + "' 2>/dev/null";
  int status = std::system(cmd.c_str());
  if (out) {
    std::ifstream f(outFile);
    std::stringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
  }
  std::filesystem::remove(outFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The record of a running instance as the loader made it; null until then.
struct Mapping {
  HostShm* shm = nullptr;
  // Polls for up to 10 seconds and leaves shm null when no running instance appears, so callers
  // check shm before they use record().
  explicit Mapping(const testsupport::TestInstance& instance) {
    testsupport::waitFor(
        [&] {
          // Opened anew by name on each poll: a mapping whose up word is not set may be a leftover
          // of an earlier run, and holding on to it would mean watching the wrong memory.
          shm = hostShmOpen(instance.object(kSimMappingPrefix));
          if (shm && loaderGetInstanceUp(record())) return true;
          hostShmClose(shm);
          shm = nullptr;
          return false;
        },
        10s);
  }
  ~Mapping() { hostShmClose(shm); }
  RtkTimeShared* record() const { return static_cast<RtkTimeShared*>(hostShmAddress(shm)); }
};

// Tells instances apart by working directory, since the executable is the same for each of them; 0
// means that none was found.
HostPid ferrantOf(const testsupport::TestInstance& instance) {
  for (const HostProcessInfo& p : hostProcessList()) {
    if (p.cwd == instance.dir() && p.exe == kBin + "/ferrant") return p.pid;
  }
  return 0;
}

TEST(LoaderProcess, InitWritesTheNameAsItStands) {
  testsupport::TestInstance instance("init");
  // Neither "new" nor "inst" exists yet, so init has to make both levels.
  std::string dir = instance.dir() + "/new/inst";
  EXPECT_EQ(runLoader(instance, {"init", dir, "ab c"}), 0);
  std::ifstream f(dir + "/InstanceName.txt", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "ab c");
  // A name of 128 characters is refused with 1, while the missing name in the next call is a usage
  // error and gives 2.
  EXPECT_EQ(runLoader(instance, {"init", dir, std::string(128, 'n')}), 1);
  EXPECT_EQ(runLoader(instance, {"init", dir}), 2);
}

TEST(LoaderProcess, StartsFerrantServesControlsAndEndsOnStop) {
  testsupport::TestInstance instance("start");
  // Stale objects of an earlier run: a set end event must not end this one.
  HostEvent* staleEnd = hostEventCreate(instance.object(kSimEndEventPrefix));
  ASSERT_NE(staleEnd, nullptr);
  hostEventSet(staleEnd);
  hostEventClose(staleEnd);
  // Leaves a mapping of 4096 bytes under the instance's name; the size checked after the start
  // must be the loader's own.
  hostShmClose(hostShmCreate(instance.object(kSimMappingPrefix), 4096));

  // Started on ".", yet the base directory in the record must come out absolute, which is checked
  // further down.
  HostPid loader = instance.spawn(kLoader, {"start", ".", "-tick", "2000", "-step", "-1", "-speed", "0.5"});
  ASSERT_NE(loader, 0);
  Mapping m(instance);
  ASSERT_NE(m.shm, nullptr);
  EXPECT_EQ(hostShmSize(m.shm), kLoaderMappingBytes);
  EXPECT_EQ(m.record()->tickUsec, 2000u);
  EXPECT_EQ(loaderGetStepCounter(m.record()), -1);
  EXPECT_EQ(loaderGetSpeedFactor(m.record()), 0.5f);
  EXPECT_TRUE(testsupport::waitFor([&] { return ferrantOf(instance) != 0; }, 10s));

  // A second loader for the same instance is refused and changes nothing.
  EXPECT_EQ(runLoader(instance, {"start", instance.dir()}), 1);
  // The refused second start must not clear the up word on its way out, as the first loader still
  // runs.
  EXPECT_EQ(loaderGetInstanceUp(m.record()), 1u);

  EXPECT_EQ(runLoader(instance, {"step", instance.dir(), "9"}), 0);
  EXPECT_EQ(loaderGetStepCounter(m.record()), 9);
  EXPECT_EQ(runLoader(instance, {"speed", instance.dir(), "3"}), 0);
  EXPECT_EQ(loaderGetSpeedFactor(m.record()), 3.0f);
  EXPECT_EQ(runLoader(instance, {"speed", instance.dir(), "-3"}), 1);
  EXPECT_EQ(loaderGetSpeedFactor(m.record()), 3.0f);
  EXPECT_EQ(runLoader(instance, {"run", instance.dir()}), 0);
  EXPECT_EQ(loaderGetStepCounter(m.record()), 0);
  std::string status;
  EXPECT_EQ(runLoader(instance, {"status", instance.dir()}, &status), 0);
  // The clock starts at the host's wall clock and nothing has moved it.
  uint64_t fileTime = loaderReadClock(m.record());
  // Whole seconds times 10,000,000 units of 100 ns, moved from the 1970 epoch to the 1601 epoch of
  // file times.
  uint64_t nowFileTime = static_cast<uint64_t>(std::time(nullptr)) * 10000000ull + RTK_FILETIME_UNIX_EPOCH;
  EXPECT_LE(fileTime, nowFileTime);
  // Allows the clock to lie up to 600 seconds behind, so a slow machine does not fail the test.
  EXPECT_GE(fileTime + 600ull * 10000000ull, nowFileTime);
  EXPECT_NE(status.find("usecTotal=0 usecCounter=0 tickUsec=2000"), std::string::npos) << status;
  // Relative device bases of the runtime resolve against the instance directory.
  const char* base = reinterpret_cast<const char*>(m.record()) + RTK_TIME_SHARED_BASE_DIR_OFFSET;
  EXPECT_EQ(std::filesystem::path(base), std::filesystem::absolute(instance.dir()).lexically_normal());

  EXPECT_EQ(runLoader(instance, {"stop", instance.dir()}), 0);
  int code = -1;
  ASSERT_EQ(hostProcessWait(loader, 10000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
  // The record can still be read after the loader has ended, because this test's own mapping stays
  // open until m is destroyed.
  EXPECT_EQ(loaderGetInstanceUp(m.record()), 0u);
  // Everything named is gone with the instance.
  HostShm* left = hostShmOpen(instance.object(kSimMappingPrefix));
  EXPECT_EQ(left, nullptr);
  hostShmClose(left);
  HostEvent* leftEvent = hostEventOpen(instance.object(kSimEndEventPrefix));
  EXPECT_EQ(leftEvent, nullptr);
  hostEventClose(leftEvent);
  EXPECT_EQ(runLoader(instance, {"status", instance.dir()}), 1);
}

TEST(LoaderProcess, EndEventAndSignalsStopTheInstance) {
  // Way 0 sets the named end event, way 1 sends SIGTERM; both must give the same orderly end with
  // code 0.
  for (int way = 0; way < 2; ++way) {
    testsupport::TestInstance instance(way == 0 ? "endev" : "sigterm");
    HostPid loader = instance.spawn(kLoader, {"start", "."});
    ASSERT_NE(loader, 0);
    Mapping m(instance);
    ASSERT_NE(m.shm, nullptr);
    // The up word alone does not show that ferrant is in the process list, and the check for its
    // absence at the end means something only if it was seen here.
    ASSERT_TRUE(testsupport::waitFor([&] { return ferrantOf(instance) != 0; }, 10s));
    if (way == 0) {
      HostEvent* end = hostEventOpen(instance.object(kSimEndEventPrefix));
      ASSERT_NE(end, nullptr);
      hostEventSet(end);
      hostEventClose(end);
    } else {
      kill(loader, SIGTERM);
    }
    int code = -1;
    ASSERT_EQ(hostProcessWait(loader, 10000, &code), HostWaitResult::Exited) << way;
    EXPECT_EQ(code, 0) << way;
    // Checked right after the loader's exit without waiting: a ferrant still listed would mean
    // that the loader ended before it.
    EXPECT_EQ(ferrantOf(instance), 0) << way;
  }
}

TEST(LoaderProcess, ReportsFerrantsExitCode) {
  testsupport::TestInstance instance("exitcode");
  HostPid loader = instance.spawn(kLoader, {"start", "."});
  ASSERT_NE(loader, 0);
  Mapping m(instance);
  ASSERT_NE(m.shm, nullptr);
  HostPid ferrant = 0;
  ASSERT_TRUE(testsupport::waitFor([&] { return (ferrant = ferrantOf(instance)) != 0; }, 10s));
  kill(ferrant, SIGKILL);
  int code = -1;
  ASSERT_EQ(hostProcessWait(loader, 10000, &code), HostWaitResult::Exited);
  // The shell's convention for a death by signal: SIGKILL is 9, so the loader must report 137.
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(LoaderProcess, ControlsWithoutARunningInstanceFail) {
  testsupport::TestInstance instance("idle");
  EXPECT_EQ(runLoader(instance, {"status", instance.dir()}), 1);
  EXPECT_EQ(runLoader(instance, {"stop", instance.dir()}), 1);
  // Without the name file both status and start must fail with 1, while the unknown subcommand is
  // still a usage error with 2.
  std::filesystem::remove(instance.dir() + "/InstanceName.txt");
  EXPECT_EQ(runLoader(instance, {"status", instance.dir()}), 1);
  EXPECT_EQ(runLoader(instance, {"start", instance.dir()}), 1);
  EXPECT_EQ(runLoader(instance, {"fly", instance.dir()}), 2);
}

}  // namespace
