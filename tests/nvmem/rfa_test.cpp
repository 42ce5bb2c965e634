/*
 * Checks the restricted file access layer: which tasks may open files in protected directories,
 * which path spellings are refused, and which writes are logged. The fixture puts a file into
 * Data0 and then switches the restriction on for each test. Access depends on the name of the
 * calling task, so the open tests run rfaFopen on kernel tasks created for that purpose and
 * collect the outcome in a TaskRun.
 */
#include "nvmem/rfa.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "kernel/er_write.h"
#include "kernel/koerrno.h"
#include "kernel/rtk_task.h"

namespace {

class RestrictedAccess : public fstest::Instance {
 protected:
  void SetUp() override {
    fstest::Instance::SetUp();
    std::filesystem::create_directories(dir.path() / "Data0");
    // The file must exist beforehand, since "r+b" does not create one and the privileged open
    // would fail for the wrong reason.
    dir.write("Data0/secret.bin", "x");
    restrictedFileAccessOn();
  }
  void TearDown() override {
    restrictedFileAccessOff();
    fstest::Instance::TearDown();
  }
};

struct TaskRun {
  const char* path;
  const char* mode;
  // Set last by the task, so a waiter that sees it also sees the final `opened` and `err`. The
  // struct lives on the test's stack and must not go away before that.
  std::atomic<int> done{0};
  bool opened = false;
  int err = 0;
};

void openInTask(void* arg) {
  auto* run = static_cast<TaskRun*>(arg);
  // Cleared first, so that a code found afterwards stems from this open.
  koerrnoSet(0);
  FILE* f = rfaFopen(run->path, run->mode);
  run->opened = f != nullptr;
  run->err = koerrnoGet();
  if (f) std::fclose(f);
  run->done = 1;
}

// Runs the open on a new kernel task of that name and waits for it.
TaskRun* runAs(const char* taskName, TaskRun* run) {
  RtkIdent id = 0;
  EXPECT_EQ(RtkCreateTask(taskName, 100, 65536, 0, 0, openInTask, run, &id), RTK_OK);
  while (!run->done) RtkSleepTaskUsec(1000);
  return run;
}

TEST_F(RestrictedAccess, ProtectedFileIsRefusedToOrdinaryTaskAndOpenToPrivilegedOne) {
  TaskRun plain{"Data0/secret.bin", "r+b"};
  runAs("tcProgram", &plain);
  EXPECT_FALSE(plain.opened);
  EXPECT_EQ(plain.err, KOERRNO_EACCES);
  TaskRun reading{"Data0/secret.bin", "rb"};
  runAs("tcReader", &reading);
  EXPECT_FALSE(reading.opened);  // protected means reading too
  TaskRun privileged{"Data0/secret.bin", "r+b"};
  runAs("VCRmTarget1", &privileged);
  EXPECT_TRUE(privileged.opened);
  restrictedFileAccessOff();
  TaskRun after{"Data0/secret.bin", "r+b"};
  runAs("tcAfterOff", &after);
  EXPECT_TRUE(after.opened);
}

TEST_F(RestrictedAccess, EscapesAndUndecidablePathsAreRefused) {
  const std::string tooLong = "User/" + std::string(300, 'a');
  // The first two resolve to Data0, the second in lower case, so matching ignores case. The third
  // climbs above the root, and the last two are empty and 305 characters long.
  const char* refused[] = {"User/../Data0/secret.bin", "./User/./../data0/secret.bin", "User/../../../../../../../..",
                           "", tooLong.c_str()};
  for (const char* p : refused) {
    koerrnoSet(0);
    EXPECT_EQ(rfaCheckPath(p, RFA_READ), nullptr) << p;
    EXPECT_EQ(koerrnoGet(), KOERRNO_EACCES) << p;
  }
  EXPECT_EQ(rfaCheckPath(nullptr, RFA_READ), nullptr);
  // Matching is on whole components: a sibling named like the area is free.
  EXPECT_NE(rfaCheckPath("Data0x/file", RFA_WRITE), nullptr);
  // A path with ".." is not refused as such; this one resolves to User/file, which is free.
  EXPECT_NE(rfaCheckPath("User/../User/file", RFA_WRITE), nullptr);
  EXPECT_EQ(rfaRename("User/free.txt", "Data1/taken.txt"), -1);
}

// Global because the write hook is a plain function without a context argument.
std::vector<std::string> g_events;
void captureEntry(uint32_t number, uint32_t, uint32_t type, uint32_t, const char* text) {
  if (number == 0x30290D && type == ER_TYPE_INFO) g_events.push_back(text ? text : "");
}

TEST_F(RestrictedAccess, WriteInWatchedAreaIsLoggedWithThePath) {
  std::filesystem::create_directories(dir.path() / "SYSTEM");
  ER_setWriteHook(captureEntry);
  FILE* r = rfaFopen("SYSTEM/os.txt", "wb");
  ASSERT_NE(r, nullptr);
  std::fclose(r);
  ASSERT_EQ(g_events.size(), 1u);
  // The entry carries the path in upper case, although the file was opened as SYSTEM/os.txt.
  EXPECT_NE(g_events[0].find("/SYSTEM/OS.TXT"), std::string::npos) << g_events[0];
  r = rfaFopen("SYSTEM/os.txt", "rb");
  ASSERT_NE(r, nullptr);
  std::fclose(r);
  EXPECT_EQ(g_events.size(), 1u);  // reading writes nothing
  ER_setWriteHook(nullptr);
}

}  // namespace
