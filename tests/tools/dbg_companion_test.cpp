// The companion traces this test process as the runtime would be traced:
// the test creates the instance's exception channel, starts ferrantdbg
// with its own process id, lets a thread fault, reads the record from the
// channel and answers it. The threads it starts are made after the attach,
// so they are traced only if new threads are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "dbg_faults.h"
#include "exception/exc_channel.h"
#include "exception/exc_pipe_record.h"
#include "host/host_objname.h"
#include "host/host_process.h"
#include "host/host_seqpacket.h"
#include "host/host_thread.h"
#include "host/host_trace.h"
#include "support/temp_dir.h"

namespace {

// Only keeps a broken companion from hanging the test; never a measure.
constexpr uint32_t kGuardMs = 30000;
constexpr uint32_t kBadAddress = 0x10;  // page 0 is never mapped

std::string companionPath() { return std::string(FERRANT_BIN_DIR) + "/ferrantdbg"; }

// Needs a running test, since current_test_info() is null outside one. Two calls in the same test
// give the same name, so a test with several instances appends an index of its own.
std::string uniqueInstance() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string("dbgc-") + std::to_string(hostProcessId()) + "-" + info->name();
}

// Answers 0 both for an untraced process and for a file that cannot be read. The prefix is 10
// characters long and stoi skips the tab behind it: "TracerPid:\t4711" gives 4711.
int tracerOf(const std::string& statusFile) {
  std::ifstream status(statusFile);
  for (std::string line; std::getline(status, line);)
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10));
  return 0;
}

// 't' while a thread is held in a tracing stop.
char threadState(uint32_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  // The thread name stands in parentheses and may itself hold spaces or ')', so only the last ')'
  // ends it. In "12 (a)b) t 1" that is index 7, and the state letter is at index 9.
  size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

// Without Yama the file is missing, the extraction fails and the answer is false. Level 3 forbids
// every attach; at lower levels the tests run and SetUp finds out whether the attach works.
bool ptraceForbidden() {
  std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
  int level = 0;
  return scope >> level && level >= 3;
}

class DbgCompanion : public testing::Test {
 protected:
  // The order matters: the name file and the listening channel must exist before the companion
  // starts, because it exits with 1 when either is missing. A test body runs only once the
  // companion is seen as this process's tracer.
  void SetUp() override {
    if (ptraceForbidden()) GTEST_SKIP() << "ptrace is disabled on this host (yama ptrace_scope 3)";
    instance_ = uniqueInstance();
    dir_.write("InstanceName.txt", instance_);
    hostTraceAllowDescendants();
    listener_ = hostSeqpacketListen(excChannelName(instance_));
    ASSERT_NE(listener_, nullptr);
    ASSERT_TRUE(hostProcessSpawn(companionPath(), {std::to_string(hostProcessId())}, dir_.path().string(),
                                 &companion_));
    ASSERT_EQ(hostSeqpacketAccept(listener_, companion_, kGuardMs, &channel_), HostSeqpacketStatus::Ok);
    // The companion connects before it attaches; faults before the attach
    // would end this process.
    for (uint32_t i = 0; i < kGuardMs && tracerOf("/proc/self/status") != companion_; ++i) {
      // The 1 ms wait is also the pause between two looks at the tracer, so the loop gives up
      // after about kGuardMs. An exited companion is set to 0 here so that TearDown, which runs
      // after a skip or failure too, does not terminate that process id.
      int code;
      if (hostProcessWait(companion_, 1, &code) == HostWaitResult::Exited) {
        companion_ = 0;
        if (code == 1) GTEST_SKIP() << "the host refused to let the companion trace this process";
        FAIL() << "companion ended with " << code;
      }
    }
    // The loop also ends when its rounds are used up; this tells that case from a finished attach.
    ASSERT_EQ(tracerOf("/proc/self/status"), companion_);
  }

  void TearDown() override {
    if (worker_.joinable()) worker_.join();
    hostSeqpacketClose(channel_);
    if (companion_ > 0) {
      int code;
      hostProcessTerminate(companion_);
      hostProcessWait(companion_, kGuardMs, &code);
    }
    hostSeqpacketListenerClose(listener_);
  }

  // Runs `work` in a new thread; its result lands in result_.
  void start(uint32_t (*work)(uint32_t), uint32_t argument) {
    // The previous worker must be joined before this assignment, as assigning to a joinable
    // std::thread terminates the program.
    worker_ = std::thread([this, work, argument] {
      // Stored before the work runs, so the id is already there when the test compares it with the
      // record of the fault.
      tid_ = hostCurrentThreadId();
      result_ = work(argument);
    });
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. After a failed receive
  // the caller gets the zeroed record, whose exception code matches none of the expected ones.
  ExceptionPipeRecord receiveRecord() {
    ExceptionPipeRecord r{};
    size_t size = 0;
    EXPECT_EQ(hostSeqpacketReceive(channel_, std::as_writable_bytes(std::span(&r, 1)), kGuardMs, &size),
              HostSeqpacketStatus::Ok);
    EXPECT_EQ(size, sizeof r);
    return r;
  }

  void answer(const ExceptionPipeAnswer& a) {
    ASSERT_EQ(hostSeqpacketSend(channel_, std::as_bytes(std::span(&a, 1))), HostSeqpacketStatus::Ok);
  }

  // No second record: the one thread that faulted has been answered.
  void expectNoMoreRecords() {
    // A timeout of 0 looks only at what has already arrived. Expecting Timeout and not Closed also
    // shows that the companion still holds its end.
    std::byte b[1024];
    size_t size;
    EXPECT_EQ(hostSeqpacketReceive(channel_, b, 0, &size), HostSeqpacketStatus::Timeout);
  }

  testsupport::TempDir dir_{"dbgc"};
  std::string instance_;
  HostSeqpacketListener* listener_ = nullptr;
  HostSeqpacket* channel_ = nullptr;
  HostPid companion_ = 0;
  std::thread worker_;
  // Atomic because the worker writes it and the test reads it before the join, while the worker is
  // still held.
  std::atomic<uint32_t> tid_{0};
  std::atomic<uint32_t> result_{0};
};

// Gives dbgFaultBreak the signature that start() and the case table take.
uint32_t breakWork(uint32_t) { return dbgFaultBreak(); }

TEST_F(DbgCompanion, AccessViolationIsForwardedAndTheThreadHeldUntilAnswered) {
  start(dbgFaultRead, kBadAddress);
  ExceptionPipeRecord r = receiveRecord();
  // The cast needs a 32-bit build, where a pointer fits uint32_t.
  const uint32_t insn = reinterpret_cast<uint32_t>(dbgFaultReadInsn);

  EXPECT_EQ(r.debugEventCode, kExcDebugEventException);
  EXPECT_EQ(r.processId, static_cast<uint32_t>(hostProcessId()));
  EXPECT_EQ(r.threadId, tid_.load());
  EXPECT_EQ(r.exceptionCode, kExcCodeAccessViolation);
  EXPECT_EQ(r.exceptionAddress, insn);
  ASSERT_EQ(r.numberParameters, 2u);
  EXPECT_EQ(r.exceptionInformation[1], kBadAddress);
  EXPECT_NE(r.firstChance, 0u);
  EXPECT_EQ(r.context.contextFlags & kExcContextFull, kExcContextFull);
  EXPECT_EQ(r.context.eip, insn);
  // dbgFaultRead loads its argument into eax before it reads through it, so eax still holds the
  // bad address at the fault.
  EXPECT_EQ(r.context.eax, kBadAddress);
  // esp is the faulting function's: its argument sits above the return address.
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(r.context.esp + 4), kBadAddress);
  EXPECT_NE(r.context.segCs, 0u);

  EXPECT_EQ(threadState(r.threadId), 't');
  expectNoMoreRecords();

  ExceptionPipeAnswer a{r.threadId, kExcAnswerResume, r.context};
  a.context.contextFlags = kExcContextControl | kExcContextInteger;
  // Skips the 2-byte load and supplies its result: the thread goes on at the ret, and the function
  // returns 0x1234 from eax. With eip unchanged the load would run again.
  a.context.eip = insn + 2;
  a.context.eax = 0x1234;
  answer(a);
  worker_.join();
  EXPECT_EQ(result_.load(), 0x1234u);
  expectNoMoreRecords();
}

// A divide error stops on the instruction, so the answer must move eip over the 2-byte divl. int3
// is one byte and stops behind itself, so eip is already insn + 1 and stays there. In both cases
// the exception address is the instruction itself.
TEST_F(DbgCompanion, DivideAndBreakpointMapToTheirCodes) {
  struct Case {
    uint32_t (*work)(uint32_t);
    const char* insn;
    uint32_t code;
    uint32_t eipBehindInsn;  // where the thread stopped, from the instruction
    uint32_t resumeBehindInsn;
  } cases[] = {
      {dbgFaultDivide, dbgFaultDivideInsn, kExcCodeIntDivideByZero, 0, 2},
      {breakWork, dbgFaultBreakInsn, kExcCodeBreakpoint, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const uint32_t insn = reinterpret_cast<uint32_t>(c.insn);
    // The 0 is the divisor for the first case; breakWork ignores it.
    start(c.work, 0);
    ExceptionPipeRecord r = receiveRecord();
    EXPECT_EQ(r.exceptionCode, c.code);
    EXPECT_EQ(r.exceptionAddress, insn);
    EXPECT_EQ(r.context.eip, insn + c.eipBehindInsn);
    EXPECT_EQ(r.threadId, tid_.load());
    EXPECT_EQ(threadState(r.threadId), 't');
    ExceptionPipeAnswer a{r.threadId, kExcAnswerResume, r.context};
    a.context.eip = insn + c.resumeBehindInsn;
    // The functions had 7 and 5 in eax when they stopped, so a result of 77 proves that the
    // answer's registers reached the thread.
    a.context.eax = 77;
    answer(a);
    worker_.join();
    EXPECT_EQ(result_.load(), 77u);
  }
  expectNoMoreRecords();
}

TEST_F(DbgCompanion, FaultSignalsSentByAProcessPassThrough) {
  static std::atomic<bool> handled{false};
  // Without a handler the default action of SIGFPE would end the test process once the signal is
  // passed on.
  std::signal(SIGFPE, [](int) { handled = true; });
  start(
      [](uint32_t) {
        std::raise(SIGFPE);
        return dbgFaultBreak();
      },
      0);
  // Were the sent signal taken for a fault, its record would come first.
  ExceptionPipeRecord r = receiveRecord();
  // A wrongly forwarded signal is answered too, so that the thread gets on to its breakpoint and
  // the join below can return.
  if (r.exceptionCode != kExcCodeBreakpoint) {
    ADD_FAILURE() << "a sent signal was forwarded as exception " << std::hex << r.exceptionCode;
    answer({r.threadId, kExcAnswerResume, r.context});
    r = receiveRecord();
  }
  EXPECT_EQ(r.exceptionCode, kExcCodeBreakpoint);
  // The context goes back unchanged: eip is already behind the int3, so the ret runs with the 5
  // that dbgFaultBreak loaded.
  answer({r.threadId, kExcAnswerResume, r.context});
  worker_.join();
  EXPECT_TRUE(handled.load());
  EXPECT_EQ(result_.load(), 5u);
  // The handler is set for the whole process, so later tests get the default back.
  std::signal(SIGFPE, SIG_DFL);
}

// Sends four messages that must not resume the thread: a foreign thread id, another action, an
// answer one byte short and a record in place of an answer. The channel keeps their order, so had
// one of them been taken, the thread would have gone on without the eax of the good answer, and
// the result would not be 0x600D.
TEST_F(DbgCompanion, AnswersForNoHeldThreadOrWithOtherActionsAreDropped) {
  start(dbgFaultRead, kBadAddress);
  ExceptionPipeRecord r = receiveRecord();
  const uint32_t insn = reinterpret_cast<uint32_t>(dbgFaultReadInsn);
  ExceptionPipeAnswer bad{r.threadId, kExcAnswerResume, r.context};
  bad.context.eip = insn + 2;
  bad.context.eax = 0xBAD;

  ExceptionPipeAnswer otherThread = bad;
  otherThread.threadId = r.threadId + 1000000;
  answer(otherThread);
  ExceptionPipeAnswer otherAction = bad;
  otherAction.action = 2;
  answer(otherAction);
  ASSERT_EQ(hostSeqpacketSend(channel_, std::as_bytes(std::span(&bad, 1)).first(sizeof bad - 1)),
            HostSeqpacketStatus::Ok);
  ASSERT_EQ(hostSeqpacketSend(channel_, std::as_bytes(std::span(&r, 1))), HostSeqpacketStatus::Ok);

  ExceptionPipeAnswer good = bad;
  good.context.eax = 0x600D;
  answer(good);
  worker_.join();
  EXPECT_EQ(result_.load(), 0x600Du);
}

TEST(DbgChannel, RefusesPeersOtherThanTheCompanion) {
  const std::string name = excChannelName(uniqueInstance());
  HostSeqpacketListener* listener = hostSeqpacketListen(name);
  ASSERT_NE(listener, nullptr);
  std::string object = "/dev/shm" + hostObjectName(name);
  EXPECT_EQ(std::filesystem::status(object).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The connect succeeds before anyone accepts, which lets one thread play both ends. This process
  // is the peer while the listener expects another id, so the accept refuses it and the intruder
  // finds its end closed.
  HostSeqpacket* intruder = nullptr;
  ASSERT_EQ(hostSeqpacketConnect(name, &intruder), HostSeqpacketStatus::Ok);
  HostSeqpacket* accepted = nullptr;
  const HostPid companion = hostProcessId() + 1;  // any process but this one
  EXPECT_EQ(hostSeqpacketAccept(listener, companion, kGuardMs, &accepted), HostSeqpacketStatus::Refused);
  EXPECT_EQ(accepted, nullptr);
  std::byte b[16];
  size_t size;
  EXPECT_EQ(hostSeqpacketReceive(intruder, b, kGuardMs, &size), HostSeqpacketStatus::Closed);
  hostSeqpacketClose(intruder);

  // The same check lets the expected process in.
  HostSeqpacket* own = nullptr;
  ASSERT_EQ(hostSeqpacketConnect(name, &own), HostSeqpacketStatus::Ok);
  // The refusal must leave the listener usable, so the same one now accepts a second connection.
  ASSERT_EQ(hostSeqpacketAccept(listener, hostProcessId(), kGuardMs, &accepted), HostSeqpacketStatus::Ok);
  hostSeqpacketClose(accepted);
  hostSeqpacketClose(own);
  hostSeqpacketListenerClose(listener);
  // Closing the listener also removes its object from /dev/shm.
  EXPECT_FALSE(std::filesystem::exists(object));
}

// Here the runtime is a separate program, which gets the companion's path and leaves the
// companion's process id in "companion.pid". Once that program has exited, the companion must end
// by itself.
TEST(DbgCompanionLife, EndsWhenTheRuntimeEnds) {
  if (ptraceForbidden()) GTEST_SKIP() << "ptrace is disabled on this host (yama ptrace_scope 3)";
  testsupport::TempDir dir("dbgc-life");
  dir.write("InstanceName.txt", uniqueInstance() + "\n");  // the line end belongs to the name
  HostPid target;
  ASSERT_TRUE(hostProcessSpawn(DBG_TARGET_PATH, {companionPath()}, dir.path().string(), &target));
  int code = -1;
  ASSERT_EQ(hostProcessWait(target, 2 * kGuardMs, &code), HostWaitResult::Exited);
  ASSERT_EQ(code, 0) << "see dbg_target.cpp for the step";
  HostPid companion = 0;
  std::ifstream(dir.path() / "companion.pid") >> companion;
  // A missing or unreadable file leaves 0 in the variable, which is caught here.
  ASSERT_GT(companion, 0);
  // This process did not spawn the companion, so it polls by process id where the other tests
  // wait.
  for (uint32_t i = 0; i < kGuardMs && hostProcessIsRunning(companion); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(hostProcessIsRunning(companion));
}

// The host refuses to trace a thread on its way out, and one the companion
// traces already since a traced thread made it during the attach; in a busy
// runtime either can happen at any start.
TEST(DbgCompanionLife, AttachesToARuntimeWhoseThreadsComeAndGo) {
  if (ptraceForbidden()) GTEST_SKIP() << "ptrace is disabled on this host (yama ptrace_scope 3)";
  constexpr int kRuns = 24;
  // TempDir can be neither copied nor moved, so the vector holds pointers. The directories must
  // outlive the targets working in them.
  std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
  std::vector<HostPid> targets;
  for (int i = 0; i < kRuns; ++i) {
    dirs.push_back(std::make_unique<testsupport::TempDir>("dbgc-churn"));
    // The index is needed because uniqueInstance() answers the same name for each run of the loop.
    dirs.back()->write("InstanceName.txt", uniqueInstance() + "-" + std::to_string(i));
    HostPid target;
    ASSERT_TRUE(hostProcessSpawn(DBG_TARGET_PATH, {companionPath(), "churn"}, dirs.back()->path().string(), &target));
    targets.push_back(target);
  }
  // The waits start only after all targets have been spawned, so the runs overlap and load the
  // host.
  for (HostPid target : targets) {
    int code = -1;
    ASSERT_EQ(hostProcessWait(target, 2 * kGuardMs, &code), HostWaitResult::Exited);
    EXPECT_EQ(code, 0) << "see dbg_target.cpp for the step";
  }
}

TEST(DbgCompanionStart, StartUpFailuresExitWithOne) {
  // Each case breaks one condition. The "x" only asks for a name file, which then gets the real
  // instance name. 0x7FFFFFF0 is a well-formed id but above the highest one Linux hands out.
  struct Case {
    const char* what;
    std::optional<std::string> instanceFile;
    std::vector<std::string> args;
    bool listen;
  } cases[] = {
      {"no instance file", std::nullopt, {"1"}, true},
      {"empty instance file", "", {"1"}, true},
      {"no process id", "x", {}, true},
      {"process id 0", "x", {"0"}, true},
      {"process id with trailing text", "x", {"12ab"}, true},
      {"no channel", "x", {"1"}, false},
      {"no such process", "x", {"0x7FFFFFF0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir("dbgc-start");
    const std::string instance = uniqueInstance() + "-" + std::to_string(&c - cases);
    if (c.instanceFile) dir.write("InstanceName.txt", c.instanceFile->empty() ? "" : instance);
    // The other cases get a listener, so that a missing channel cannot be the reason for their
    // exit code.
    HostSeqpacketListener* listener = c.listen ? hostSeqpacketListen(excChannelName(instance)) : nullptr;
    HostPid pid;
    ASSERT_TRUE(hostProcessSpawn(companionPath(), c.args, dir.path().string(), &pid));
    int code = -1;
    EXPECT_EQ(hostProcessWait(pid, kGuardMs, &code), HostWaitResult::Exited);
    EXPECT_EQ(code, 1);
    hostSeqpacketListenerClose(listener);
  }
}

}  // namespace
