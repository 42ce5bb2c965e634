// ferrant as a process: attaches the mapping named after its instance,
// runs the task "ROOT", and ends with exit code 0 on its stop event.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/test_instance.h"

namespace {

using namespace std::chrono_literals;

const std::string kFerrant = std::string(FERRANT_BIN_DIR) + "/ferrant";

TEST(FerrantProcess, WithoutMappingExitsOne) {
  testsupport::TestInstance instance("nomap");
  HostPid pid = instance.spawn(kFerrant);
  ASSERT_NE(pid, 0);
  int code = -1;
  ASSERT_EQ(hostProcessWait(pid, 10000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 1);
}

TEST(FerrantProcess, RunsRootAndEndsOnStopEvent) {
  // Odd names must reach the same objects as plain ones: a line end is
  // part of the name, and "/" or spaces must not break the host's naming.
  const char* suffixes[] = {"", "A\r\n", "/sub dir%"};
  int index = 0;
  for (const char* suffix : suffixes) {
    testsupport::TestInstance instance("run" + std::to_string(index++), suffix);
    ASSERT_NE(instance.createMapping(), nullptr);
    HostPid pid = instance.spawn(kFerrant, {"-DIAG"});
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::hasThread(pid, "ROOT"); }, 10s))
        << "no ROOT thread for suffix \"" << suffix << "\"";
    // The event exists once ferrant waits on it (or is about to).
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
          HostEvent* e = hostEventOpen(instance.object(kSimStopEventPrefix));
          hostEventClose(e);
          return e != nullptr;
        },
        10s));
    int code = -1;
    EXPECT_TRUE(instance.stopAndWait(pid, 2s, &code));
    EXPECT_EQ(code, 0);
  }
}

TEST(FerrantProcess, BoundStepsStartTheirTasksAndTheShutdownStopsThem) {
  testsupport::TestInstance instance("bound");
  ASSERT_NE(instance.createMapping(), nullptr);
  HostPid pid = instance.spawn(kFerrant);
  ASSERT_NE(pid, 0);
  // The host keeps 15 characters of a thread name: the registry saver
  // shows as "SysconfNvHandle".
  const std::string saver = std::string("SysconfNvHandler").substr(0, 15);
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return testsupport::hasThread(pid, saver) && testsupport::hasThread(pid, "NvFlushHandler"); }, 10s));
  // Both tasks end in the shutdown before the process does; a saver or
  // flush handler that did not hear its exit would hold the end past this.
  int code = -1;
  EXPECT_TRUE(instance.stopAndWait(pid, 2s, &code));
  EXPECT_EQ(code, 0);
}

TEST(FerrantProcess, MappingOfAnotherNameIsNotTaken) {
  testsupport::TestInstance instance("othername");
  ASSERT_NE(instance.createMapping(), nullptr);
  // The file now names an instance whose mapping does not exist.
  instance.writeNameFile(instance.name() + "\n");
  HostPid pid = instance.spawn(kFerrant);
  ASSERT_NE(pid, 0);
  int code = -1;
  ASSERT_EQ(hostProcessWait(pid, 10000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 1);
}

}  // namespace
