/*
 * Sets, hits, steps over and removes breakpoints in this process's own code through the debug API,
 * with the test in the companion's role. A test sends made-up exception records for an idle task's
 * thread, reads the resulting DebugMessage as the client, and takes the answers that would go back
 * to the companion. Records and answers must alternate in the order the API expects, because the
 * receiving calls wait without a limit. The client is shared by the fixture, and one can be
 * connected at a time.
 */
#include "exception/debugapi/debug_api.h"

#include <thread>

#include "exc_fixture.h"
#include "kernel/rtk_lock.h"

namespace {

using exctest::ExcFixture;

// Kept out of line so that it has one entry address whose first byte can be replaced, and so that
// a call really runs that code.
__attribute__((noinline)) int breakHere(int x) { return x * 3 + 1; }

// Bytes that hold an int3 no breakpoint of ours has put there.
const uint8_t kForeignInt3[2] = {0xCC, 0x90};

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class DebugApi : public ExcFixture {
 protected:
  void SetUp() override {
    ExcFixture::SetUp();
    ASSERT_TRUE(debugInitializeApi());
    client_ = debugConnectClient("dbgtest", 1);
    ASSERT_NE(nullptr, client_);
    startWithCompanion();
  }
  void TearDown() override { debugDisconnectClient(client_); }
  ExceptionPipeAnswer answer() {
    ExceptionPipeAnswer a = {};
    size_t size = 0;
    // Blocks until one packet arrives, so a test hangs here if the API sends no answer. The size
    // check demands a whole ExceptionPipeAnswer.
    EXPECT_EQ(HostSeqpacketStatus::Ok,
              hostSeqpacketReceive(companion_, std::as_writable_bytes(std::span<ExceptionPipeAnswer, 1>(&a, 1)),
                                   kHostSeqpacketForever, &size));
    EXPECT_EQ(sizeof a, size);
    return a;
  }
  DebugClient* client_ = nullptr;
};

TEST_F(DebugApi, ABreakpointHitReachesTheClientAndDeletingRestoresTheByte) {
  uint32_t address = addressOf(reinterpret_cast<const void*>(&breakHere));
  // Read as volatile, as here and below the byte changes through calls and the compiler must load
  // it anew each time.
  uint8_t original = *reinterpret_cast<const volatile uint8_t*>(address);
  ASSERT_TRUE(debugSetBreakpoint(client_, address, 0xBEEF));
  EXPECT_EQ(0xCC, *reinterpret_cast<const volatile uint8_t*>(address));
  EXPECT_FALSE(debugSetBreakpoint(client_, address, 1));
  EXPECT_EQ(nullptr, debugConnectClient("second", 1));

  exctest::IdleTask task("DbgVictim");
  // An int3 is one byte long and the thread stops behind it, hence address + 1. The message and
  // its eip must be set back to address, where the original instruction begins.
  ExceptionPipeRecord hit = record(task.threadId, kExcCodeBreakpoint, address + 1);
  hit.context.ebx = 0x5A5A;
  send(hit);
  DebugMessage message = {};
  ASSERT_EQ(0, debugReceiveMessage(client_, &message, RTK_WAIT_FOREVER));
  EXPECT_EQ(uint32_t{DEBUG_MSG_BREAKPOINT}, message.kind);
  EXPECT_EQ(task.ident, message.task);
  EXPECT_EQ(address, message.address);
  EXPECT_EQ(address, message.registers.eip);
  EXPECT_EQ(0x5A5Au, message.registers.ebx);
  EXPECT_EQ(0xBEEFu, message.value);
  EXPECT_TRUE(debugTaskIsStopped(task.ident));

  // Going on from the breakpoint runs the original byte once under the
  // trap flag, then puts the breakpoint back and lets the thread go.
  bool went = false;
  // debugGo runs on a thread of its own because this one has to act as the companion meanwhile:
  // take the step answer, send the single-step record and take the resume answer.
  std::thread go([&] { went = debugGo(client_, task.ident); });
  ExceptionPipeAnswer step = answer();
  EXPECT_EQ(task.threadId, step.threadId);
  EXPECT_EQ(address, step.context.eip);
  EXPECT_NE(0u, step.context.eFlags & 0x100);
  EXPECT_EQ(original, *reinterpret_cast<const volatile uint8_t*>(address));
  // The step is only claimed, since the idle task never ran this code; address + 3 is a chosen end
  // of the instruction that the answer and message must repeat.
  send(record(task.threadId, kExcCodeSingleStep, address + 3));
  ExceptionPipeAnswer resume = answer();
  EXPECT_EQ(address + 3, resume.context.eip);
  EXPECT_EQ(0u, resume.context.eFlags & 0x100);
  // Joined before went is read, which the other thread writes.
  go.join();
  EXPECT_TRUE(went);
  EXPECT_EQ(0xCC, *reinterpret_cast<const volatile uint8_t*>(address));
  ASSERT_EQ(0, debugReceiveMessage(client_, &message, RTK_WAIT_FOREVER));
  EXPECT_EQ(uint32_t{DEBUG_MSG_STEP_DONE}, message.kind);
  EXPECT_EQ(address + 3, message.address);

  EXPECT_TRUE(debugDeleteBreakpoint(client_, address));
  EXPECT_EQ(original, *reinterpret_cast<const volatile uint8_t*>(address));
  EXPECT_FALSE(debugDeleteBreakpoint(client_, address));
  // Calls the function for real, 2 * 3 + 1 = 7. That is possible only with the original byte back;
  // an int3 left there would stop this very thread.
  EXPECT_EQ(7, breakHere(2));
}

TEST_F(DebugApi, AForeignInt3IsReportedAsAnException) {
  exctest::IdleTask task("DbgVictim");
  send(record(task.threadId, kExcCodeBreakpoint, addressOf(kForeignInt3) + 1));
  ASSERT_TRUE(exctest::waitForEnds(1));
  EXPECT_TRUE(exctest::hasEntry(25303, "exception data"));
  DebugMessage message = {};
  // Does not wait: the exception has been handled to its end by now, so a message for the client
  // would already be there.
  EXPECT_NE(0, debugReceiveMessage(client_, &message, 0));
}

TEST_F(DebugApi, BreakpointsOutsideCodeAreRefusedAndStopRefusesTheCaller) {
  static uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(debugSetBreakpoint(client_, addressOf(data), 0));
  // The refusal has to come before the byte is touched.
  EXPECT_EQ(1, data[0]);
  EXPECT_FALSE(debugStop(client_, 0));
}

TEST_F(DebugApi, DisconnectRestoresEveryBreakpoint) {
  uint32_t address = addressOf(reinterpret_cast<const void*>(&breakHere));
  uint8_t original = *reinterpret_cast<const volatile uint8_t*>(address);
  ASSERT_TRUE(debugSetBreakpoint(client_, address, 0));
  debugDisconnectClient(client_);
  client_ = nullptr;
  EXPECT_EQ(original, *reinterpret_cast<const volatile uint8_t*>(address));
  // Shows that the single client place is free again, and gives TearDown a client to disconnect.
  client_ = debugConnectClient("again", 1);
  EXPECT_NE(nullptr, client_);
}

}  // namespace
