// ferrantstop: ends a cooperating instance, terminates one that does not
// go, and never touches another instance.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/test_instance.h"
#include "tools/stop/stop_main.h"

namespace {

using namespace std::chrono_literals;

const std::string kBin = FERRANT_BIN_DIR;

// Short rounds: what is under test is the decision, not the 30 s patience.
const StopOptions kQuick{3, 300, 20};

// ferrant alone, with a mapping the test made and marked up: nothing
// answers the end event, as when the loader has gone.
HostPid startStubborn(testsupport::TestInstance& instance) {
  if (!instance.createMapping()) return 0;
  HostPid pid = instance.spawn(kBin + "/ferrant");
  if (pid && !testsupport::waitFor([&] { return testsupport::hasThread(pid, "ROOT"); }, 10s)) return 0;
  return pid;
}

int runStopIn(const std::string& dir) {
  std::string cmd = "cd '" + dir + "' && '" + kBin + "/ferrantstop' 2>/dev/null";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopTool, EndsACooperatingInstance) {
  testsupport::TestInstance instance("coop");
  HostPid loader = instance.spawn(kBin + "/ferrantloader", {"start", "."});
  ASSERT_NE(loader, 0);
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        int found = 0;
        for (const HostProcessInfo& p : hostProcessList()) found += stopIsInstanceProgram(p, instance.dir());
        // The loader and ferrant; the debug companion may join them.
        return found >= 2;
      },
      10s));
  EXPECT_EQ(runStopIn(instance.dir()), STOP_ENDED);
  int code = -1;
  ASSERT_EQ(hostProcessWait(loader, 5000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);  // the loader ended with ferrant, nothing was killed
}

TEST(StopTool, TerminatesAnInstanceThatIgnoresTheEndEvent) {
  testsupport::TestInstance instance("stubborn");
  HostPid ferrant = startStubborn(instance);
  ASSERT_NE(ferrant, 0);
  ASSERT_TRUE(hostSetCurrentDirectory(instance.dir()));
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(stopMain(kQuick), STOP_TERMINATED);
  // It waited its rounds before terminating.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 900ms);
  int code = -1;
  ASSERT_EQ(hostProcessWait(ferrant, 5000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 128 + 9);
}

TEST(StopTool, LeavesAnotherInstanceAlone) {
  testsupport::TestInstance mine("mine");
  testsupport::TestInstance other("other");
  HostPid mineFerrant = startStubborn(mine);
  HostPid otherFerrant = startStubborn(other);
  ASSERT_NE(mineFerrant, 0);
  ASSERT_NE(otherFerrant, 0);
  ASSERT_TRUE(hostSetCurrentDirectory(mine.dir()));
  EXPECT_EQ(stopMain(kQuick), STOP_TERMINATED);
  int code = -1;
  EXPECT_EQ(hostProcessWait(mineFerrant, 5000, &code), HostWaitResult::Exited);
  EXPECT_EQ(hostProcessWait(otherFerrant, 0, &code), HostWaitResult::Running);
  // The other instance still answers its own stop.
  EXPECT_TRUE(other.stopAndWait(otherFerrant, 5s, &code));
  EXPECT_EQ(code, 0);
}

TEST(StopTool, InstanceNotUpIsTerminatedAtOnce) {
  // Each way of "not up" skips the rounds, even with the full 30 s of them.
  enum Way { NoNameFile, NoMapping, UpWordZero };
  for (Way way : {NoNameFile, NoMapping, UpWordZero}) {
    testsupport::TestInstance instance("notup" + std::to_string(way));
    HostPid ferrant = startStubborn(instance);
    ASSERT_NE(ferrant, 0) << way;
    if (way == NoNameFile) std::filesystem::remove(instance.dir() + "/InstanceName.txt");
    if (way == NoMapping) instance.removeObjects();
    if (way == UpWordZero) instance.setUpWord(0);
    ASSERT_TRUE(hostSetCurrentDirectory(instance.dir()));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(stopMain(StopOptions{}), STOP_TERMINATED) << way;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 15s) << way;
    int code = -1;
    EXPECT_EQ(hostProcessWait(ferrant, 5000, &code), HostWaitResult::Exited) << way;
  }
}

TEST(StopTool, NothingRunningEndsAtOnce) {
  testsupport::TestInstance instance("empty");
  EXPECT_EQ(runStopIn(instance.dir()), STOP_ENDED);
}

TEST(StopTool, InstanceProgramsAreMatchedByFileNameAndDirectory) {
  struct Case {
    const char* exe;
    const char* cwd;
    bool match;
  };
  const Case cases[] = {
      {"/bin/x/ferrant", "/inst", true},         {"/other/ferrantloader", "/inst", true},
      {"/bin/ferrantdbg", "/inst", true},        {"/bin/ferrant", "/inst2", false},
      {"/bin/ferrant", "/ins", false},           {"/bin/ferrant", "/inst/sub", false},
      {"/bin/ferrantstop", "/inst", false},      {"/bin/myferrant", "/inst", false},
      {"/bin/ferrant.sh", "/inst", false},       {"/bin/ferrant/bash", "/inst", false},
  };
  for (const Case& c : cases) {
    HostProcessInfo p{1, c.exe, c.cwd};
    EXPECT_EQ(stopIsInstanceProgram(p, "/inst"), c.match) << c.exe << " in " << c.cwd;
  }
}

}  // namespace
