/*
 * Plays the debug companion: a test sends a raw record over the seqpacket channel, then checks the
 * logbook entries, the trace file and the recorded restart kind. The exception tasks handle the
 * record on their own, so the fixture tests first wait on the shared capture and only then look at
 * results. The last test does without the fixture and checks which peer the server accepts.
 */
#include <fstream>
#include <sstream>

#include "configuration/target_config.h"
#include "exc_fixture.h"
#include "kernel/base/kopath_dirs.h"
#include "support/temp_dir.h"

namespace {

using exctest::ExcFixture;

testsupport::TempDir& rootDir() {
  static testsupport::TempDir dir("ferrant-exc");
  return dir;
}

// The static string outlives the call, so the returned pointer stays valid.
const char* rootPath() {
  static const std::string path = rootDir().path().string();
  return path.c_str();
}

// The file must be written before targetConfigLoad runs; the trace device it names is the
// directory traceText reads from.
void configureTrace() {
  koPathSources sources = {rootPath, nullptr, nullptr};
  koPathSetSources(&sources);
  rootDir().write(TARGET_CONFIG_FILE, "exceptTrace = yes\nexceptTraceFileDevice = \"" + std::string(rootPath()) + "\"\n");
  targetConfigLoad();
}

std::string traceText() {
  std::ifstream in(rootDir().path() / "exctrace.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ExcFixture, AccessViolationOfATaskIsReportedAndEndsInTheRestart) {
  configureTrace();
  exctest::IdleTask task("ExcVictim");
  startWithCompanion();
  ExceptionPipeRecord r = record(task.threadId, kExcCodeAccessViolation, 0x1234);
  r.context.eax = 0xA1A2A3A4;
  r.context.esp = 0;
  send(r);
  ASSERT_TRUE(exctest::waitForEnds(1));
  EXPECT_EQ(64u, exctest::capture().ends[0]);
  // The entry number is 25300 plus the processor vector: an access violation is vector 14, hence
  // 25314 here and ExcType=14 in the trace.
  EXPECT_TRUE(exctest::hasEntry(25314, "exception data"));
  EXPECT_TRUE(exctest::hasEntry(6803));  // address fault, no stack limits known here
  std::string trace = traceText();
  EXPECT_NE(std::string::npos, trace.find("\nError=25314 ")) << trace;
  EXPECT_NE(std::string::npos, trace.find("ExcType=14 pageFaultAddress=0x00000000")) << trace;
  EXPECT_NE(std::string::npos, trace.find("rtkPrio=10 ")) << trace;
  EXPECT_NE(std::string::npos, trace.find("eax=0xa1a2a3a4")) << trace;
  EXPECT_NE(std::string::npos, trace.find("eip=0x00001234")) << trace;
  EXPECT_NE(std::string::npos, trace.find(" PC(-16B)X: 00 00")) << trace;
  EXPECT_NE(std::string::npos, trace.find("ESP(+64B)X:")) << trace;
}

TEST_F(ExcFixture, InDiagnosisModeAProcessorExceptionIsLoggedAndTheProcessGoesOn) {
  exctest::stateBlock()->bootMode = ' ';
  exctest::IdleTask task("ExcVictim");
  startWithCompanion();
  send(record(task.threadId, kExcCodeIntDivideByZero, 0x4000));
  // The lock stays held to the end of the test, so the predicate scans the entries itself;
  // hasEntry would lock the same non-recursive mutex again.
  std::unique_lock<std::mutex> guard(exctest::capture().lock);
  bool logged = exctest::capture().changed.wait_for(guard, std::chrono::seconds(60), [] {
    for (const exctest::Entry& e : exctest::capture().entries)
      if (e.number == 25300 && e.text == EXC_NO_RESET_TEXT) return true;
    return false;
  });
  EXPECT_TRUE(logged);
  EXPECT_TRUE(exctest::capture().ends.empty());
}

TEST_F(ExcFixture, MessagesOfAnotherSizeAreDroppedAndReadingGoesOn) {
  exctest::IdleTask task("ExcVictim");
  startWithCompanion();
  const char junk[100] = {1, 2, 3};
  ASSERT_EQ(HostSeqpacketStatus::Ok,
            hostSeqpacketSend(companion_, std::as_bytes(std::span<const char>(junk, sizeof junk))));
  // The end and entry caused by this record show that the reader survived the junk before it; its
  // code is reported under 25399.
  send(record(task.threadId, 0x0BADC0DEu, 0x4000));
  ASSERT_TRUE(exctest::waitForEnds(1));
  EXPECT_TRUE(exctest::hasEntry(25399, "exception data"));
}

TEST(ExcChannel, APeerThatIsNotTheCompanionIsRefused) {
  ASSERT_EQ(0, RtkKernelInit());
  std::string instance = "excrefuse" + std::to_string(hostProcessId());
  ASSERT_TRUE(excChannelCreate(instance.c_str()));
  // Only a process that does not exist would be accepted.
  ASSERT_TRUE(excPipeServerStart(0x7FFFFFF0));
  HostSeqpacket* peer = nullptr;
  ASSERT_EQ(HostSeqpacketStatus::Ok, hostSeqpacketConnect(excChannelName(instance), &peer));
  char byte = 0;
  size_t size = 0;
  // The connect above succeeds even for a refused peer; the refusal shows only here, as a closed
  // connection instead of data.
  EXPECT_EQ(HostSeqpacketStatus::Closed,
            hostSeqpacketReceive(peer, std::as_writable_bytes(std::span<char>(&byte, 1)), kHostSeqpacketForever, &size));
  hostSeqpacketClose(peer);
}

}  // namespace
