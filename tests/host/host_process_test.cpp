/*
 * Checks that a failed spawn is reported by the call itself, whether the program, the directory or
 * the execute permission is lacking, and that a child's exit code reaches the waiter.
 */
#include "host/host_process.h"

#include <gtest/gtest.h>

namespace {

TEST(HostProcess, ASpawnThatCannotRunItsProgramFails) {
  HostPid pid = 0;
  EXPECT_FALSE(hostProcessSpawn("/nonexistent/program", {}, "/", &pid)) << "no such program";
  EXPECT_FALSE(hostProcessSpawn("/bin/sh", {"-c", "exit 0"}, "/nonexistent-directory", &pid)) << "no such directory";
  EXPECT_FALSE(hostProcessSpawn("/etc/passwd", {}, "/", &pid)) << "not executable";
}

TEST(HostProcess, ASpawnedProgramRunsInItsDirectoryWithItsArguments) {
  HostPid pid = 0;
  // With sh -c the word after the script becomes $0, so exit code 7 proves both directory and
  // arguments.
  ASSERT_TRUE(hostProcessSpawn("/bin/sh", {"-c", "test \"$(pwd)\" = /tmp && exit \"$0\"", "7"}, "/tmp", &pid));
  int exitCode = -1;
  ASSERT_EQ(HostWaitResult::Exited, hostProcessWait(pid, 10000, &exitCode));
  EXPECT_EQ(7, exitCode);
}

}  // namespace
