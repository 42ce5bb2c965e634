// Exceptions with everything real: a runtime task faults, the debug
// companion ferrantdbg (started by the runtime itself) holds its thread and
// sends the record over the exception channel, the exception tasks report
// it into "$kologsys" and "exctrace.txt", and the thread stays stopped until
// the runtime lets it go; and the debug API's breakpoints, steps and
// continues through the same companion.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../tools/dbg_faults.h"
#include "exc_runtime_fixture.h"
#include "exception/exc_codes.h"
#include "exception/exc_channel.h"
#include "exception/exc_held.h"
#include "host/host_objname.h"
#include "kernel/rtk_lock.h"

namespace {

using ExcRuntime = exce2e::RuntimeFixture;
using exce2e::WorkTask;

constexpr uint32_t kBadAddress = 0x10;  // page 0 is never mapped

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct Fault {
  const char* what;
  WorkTask::Work work;
  uint32_t argument;
  const char* insn;
  uint32_t vector;
  uint32_t pcBehindInsn;      // where the record says the thread stopped
  uint32_t resumeBehindInsn;  // where it goes on past the fault
  bool addressFault;
  bool argumentOnStack;  // the faulting function was called with the argument
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }

uint32_t breakWork(uint32_t) { return dbgFaultBreak(); }

const Fault kFaults[] = {
    {"NullRead", dbgFaultRead, kBadAddress, dbgFaultReadInsn, 14, 0, 2, true, true},
    {"DivideByZero", dbgFaultDivide, 0, dbgFaultDivideInsn, 0, 0, 2, false, true},
    {"Breakpoint", breakWork, 0, dbgFaultBreakInsn, 3, 1, 1, false, false},
};

std::string hexBytes(uint32_t from, size_t count) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, " %02X", reinterpret_cast<const uint8_t*>(from)[i]);
    text += byte;
  }
  return text;
}

class ExcEndToEnd : public ExcRuntime, public testing::WithParamInterface<Fault> {};

// Diagnosis mode keeps the process alive after a processor exception, so
// the test can look at the held thread and let it go.
TEST_P(ExcEndToEnd, AFaultIsReportedOnceAndItsThreadHeldUntilTheRuntimeResumesIt) {
  const Fault& f = GetParam();
  const uint32_t code = EXC_CODE_BASE + f.vector;
  const uint32_t pc = addressOf(f.insn) + f.pcBehindInsn;
  exce2e::stateBlock()->bootMode = ' ';
  WorkTask task("ExcVictim", f.work, f.argument);
  task.start();
  ASSERT_TRUE(waitForEntry(code, EXC_NO_RESET_TEXT));

  EXPECT_EQ('t', exce2e::threadState(task.threadId));
  EXPECT_TRUE(excHeldIsHeld(task.threadId));
  EXPECT_FALSE(task.done.load());
  {
    std::lock_guard<std::mutex> guard(exce2e::endsLock());
    EXPECT_TRUE(exce2e::ends().empty());
  }

  // One record came, so there is one exception data record.
  std::vector<exce2e::LogEntry> data = entriesOfKind(exce2e::kDataRecordKind);
  ASSERT_EQ(1u, data.size());
  const std::vector<uint8_t>& d = data[0].payload;
  EXPECT_EQ(code, data[0].code);
  EXPECT_EQ(3u, data[0].severity);
  EXPECT_EQ(1u, data[0].flags & 3u);  // writer options 2: a processor exception
  ASSERT_GE(d.size(), 296u);
  EXPECT_EQ(d.size(), exce2e::u32At(d, 4));
  EXPECT_EQ(1u, exce2e::u32At(d, 44));
  EXPECT_EQ(pc, exce2e::u32At(d, 52));
  EXPECT_EQ(uint32_t{WorkTask::kPriority}, exce2e::u32At(d, 76));
  EXPECT_EQ(pc, exce2e::u32At(d, 128 + 6 * 4));  // eip
  const uint32_t esp = exce2e::u32At(d, 128 + 7 * 4);
  // The faulting function's esp: its argument sits above the return address.
  if (f.argumentOnStack) {
    EXPECT_EQ(f.argument, *reinterpret_cast<const uint32_t*>(esp + 4));
  }
  // The thread is stopped: its code and stack are what the dumps hold.
  EXPECT_EQ(0, std::memcmp(d.data() + 176, reinterpret_cast<const void*>(pc - 16), 32));
  EXPECT_EQ(0, std::memcmp(d.data() + 208, reinterpret_cast<const void*>(esp - 40), 80));
  EXPECT_GE(exce2e::u32At(d, 0), 1u);

  size_t stackFaults = 0, noResets = 0;
  for (const exce2e::LogEntry& e : exce2e::logEntries(log_)) {
    if (e.code == 6803) ++stackFaults;
    if (e.code == code && e.hasText(EXC_NO_RESET_TEXT)) ++noResets;
  }
  EXPECT_EQ(f.addressFault ? 1u : 0u, stackFaults);
  EXPECT_EQ(1u, noResets);

  // Task, stack limits and fault address are not known on this target.
  std::string trace = traceText();
  char line[160];
  std::snprintf(line, sizeof line, "\nError=%u ", static_cast<unsigned>(code));
  EXPECT_NE(std::string::npos, trace.find(line)) << trace;
  std::snprintf(line, sizeof line, "ExcType=%u pageFaultAddress=0x00000000\n", static_cast<unsigned>(f.vector));
  EXPECT_NE(std::string::npos, trace.find(line)) << trace;
  std::snprintf(line, sizeof line,
                "task= taskId=0x00000000 rtkPrio=%d stackSize=0 stackBottom=0x00000000 stackEnd=0x00000000 \n",
                WorkTask::kPriority);
  EXPECT_NE(std::string::npos, trace.find(line)) << trace;
  std::snprintf(line, sizeof line, " eip=0x%08x\n", static_cast<unsigned>(pc));
  EXPECT_NE(std::string::npos, trace.find(line)) << trace;
  std::snprintf(line, sizeof line, "esp=0x%08x ", static_cast<unsigned>(esp));
  EXPECT_NE(std::string::npos, trace.find(line)) << trace;
  EXPECT_NE(std::string::npos, trace.find(" PC(+16B)X:" + hexBytes(pc, 16) + "\n")) << trace;
  EXPECT_NE(std::string::npos, trace.find("ESP(+64B)X:" + hexBytes(esp, 64) + "\n")) << trace;
  EXPECT_NE(std::string::npos, trace.find("EXCTRACEREC-INFO:     FuncAddr: 0x")) << trace;

  // The runtime lets the thread go past the fault with a result of its own.
  ExcRegisters regs = {};
  ASSERT_TRUE(excGetThreadRegisters(task.ident, &regs));
  EXPECT_EQ(pc, regs.eip);
  regs.eip = addressOf(f.insn) + f.resumeBehindInsn;
  regs.eax = 0x600D;
  ASSERT_TRUE(excSetThreadRegisters(task.ident, &regs));
  ASSERT_TRUE(excHeldResume(task.threadId));
  ASSERT_TRUE(eventually([&] { return task.done.load(); }));
  EXPECT_EQ(0x600Du, task.result.load());
}

INSTANTIATE_TEST_SUITE_P(Faults, ExcEndToEnd, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.what); });

uint32_t callThroughNull(uint32_t argument) {
  uint32_t (*volatile function)(uint32_t) = nullptr;
  return function(argument);
}

// The report reads memory around the pc; with the pc at 0 that read faults
// in the exception task itself, under the companion too. The safe copy
// takes that fault back without a second exception.
TEST_F(ExcRuntime, AFaultAtAnUnreadablePcIsReportedWithAZeroedPcDump) {
  exce2e::stateBlock()->bootMode = ' ';
  WorkTask task("ExcVictim", callThroughNull, 0x5EED);
  task.start();
  ASSERT_TRUE(waitForEntry(EXC_CODE_BASE + 14, EXC_NO_RESET_TEXT));
  std::vector<exce2e::LogEntry> data = entriesOfKind(exce2e::kDataRecordKind);
  ASSERT_EQ(1u, data.size());
  const std::vector<uint8_t>& d = data[0].payload;
  ASSERT_GE(d.size(), 296u);
  EXPECT_EQ(0u, exce2e::u32At(d, 52));
  EXPECT_EQ(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(d.begin() + 176, d.begin() + 208));
  const uint32_t esp = exce2e::u32At(d, 128 + 7 * 4);
  EXPECT_EQ(0x5EEDu, *reinterpret_cast<const uint32_t*>(esp + 4));
  std::string zeros;
  for (int i = 0; i < 16; ++i) zeros += " 00";
  std::string trace = traceText();
  EXPECT_NE(std::string::npos, trace.find(" PC(-16B)X:" + zeros + "\n PC(+16B)X:" + zeros + "\n")) << trace;
  EXPECT_TRUE(excHeldIsHeld(task.threadId));

  // Returning from the null "function" lets the task go on.
  ExcRegisters regs = {};
  ASSERT_TRUE(excGetThreadRegisters(task.ident, &regs));
  regs.eip = *reinterpret_cast<const uint32_t*>(regs.esp);
  regs.esp += 4;
  regs.eax = 0x600D;
  ASSERT_TRUE(excSetThreadRegisters(task.ident, &regs));
  ASSERT_TRUE(excHeldResume(task.threadId));
  ASSERT_TRUE(eventually([&] { return task.done.load(); }));
  EXPECT_EQ(0x600Du, task.result.load());
}

// A fault of the exception task while it handles the first one: the
// companion holds that task too, and the backup task reports the first
// exception and restarts.
int faultingTaskClass(uint32_t) { return static_cast<int>(dbgFaultRead(kBadAddress)); }

TEST_F(ExcRuntime, AFaultWhileTheFirstIsHandledEndsInTheBackupTasksRestart) {
  exce2e::stateBlock()->bootMode = 0x40;
  ExcSetTaskClassTrigger(faultingTaskClass);
  WorkTask task("ExcVictim", dbgFaultDivide, 0);
  task.start();
  ASSERT_TRUE(endedWithKind64());
  std::vector<exce2e::LogEntry> data = entriesOfKind(exce2e::kDataRecordKind);
  ASSERT_EQ(1u, data.size());
  EXPECT_EQ(EXC_CODE_BASE + 0, data[0].code);  // the first exception's
  RtkIdent handler = 0;
  ASSERT_EQ(0, RtkGetIdent("KoException", &handler, nullptr));
  uint32_t handlerThread = 0;
  ASSERT_EQ(0, RtkGetTaskInfo(handler, nullptr, nullptr, nullptr, nullptr, nullptr, &handlerThread));
  EXPECT_EQ('t', exce2e::threadState(task.threadId));
  EXPECT_EQ('t', exce2e::threadState(handlerThread));
}

TEST_F(ExcRuntime, TheChannelNameGoesOnceTheCompanionIsConnected) {
  const std::filesystem::path name = "/dev/shm" + hostObjectName(excChannelName(instance_));
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(name); })) << name;
}

TEST_F(ExcRuntime, OutsideDiagnosisModeAFaultEndsInTheRestartOfKind64) {
  exce2e::stateBlock()->bootMode = 0x40;
  WorkTask task("ExcVictim", dbgFaultRead, kBadAddress);
  task.start();
  ASSERT_TRUE(endedWithKind64());
  std::vector<exce2e::LogEntry> data = entriesOfKind(exce2e::kDataRecordKind);
  ASSERT_EQ(1u, data.size());
  EXPECT_EQ(EXC_CODE_BASE + 14, data[0].code);
  for (const exce2e::LogEntry& e : exce2e::logEntries(log_)) EXPECT_FALSE(e.hasText(EXC_NO_RESET_TEXT));
  EXPECT_EQ('t', exce2e::threadState(task.threadId));
}

// A breakpoint in a function of the runtime that only this task calls,
// and calls twice.
uint32_t callRuntimeFunction(uint32_t) { return excUserActionOfVector(0) * 10 + excUserActionOfVector(11); }

// Going on from a breakpoint runs its instruction once under the trap flag
// and lets the task go after the step; the order of that step's message
// and of the next hit is not fixed (the task runs on meanwhile).
std::vector<DebugMessage> receive(DebugClient* client, size_t count) {
  std::vector<DebugMessage> messages(count);
  for (DebugMessage& m : messages) EXPECT_EQ(0, debugReceiveMessage(client, &m, RTK_WAIT_FOREVER));
  std::sort(messages.begin(), messages.end(), [](const DebugMessage& a, const DebugMessage& b) { return a.kind < b.kind; });
  return messages;
}

TEST_F(ExcRuntime, ABreakpointIsHitSteppedAndContinuedThroughTheCompanion) {
  const uint32_t address = addressOf(reinterpret_cast<const void*>(&excUserActionOfVector));
  const uint8_t original = *reinterpret_cast<const volatile uint8_t*>(address);
  DebugClient* client = debugConnectClient("e2e", 1);
  ASSERT_NE(nullptr, client);
  ASSERT_TRUE(debugSetBreakpoint(client, address, 0xBEEF));
  EXPECT_EQ(0xCC, *reinterpret_cast<const volatile uint8_t*>(address));

  WorkTask task("DbgVictim", callRuntimeFunction, 0);
  task.start();
  DebugMessage hit = receive(client, 1)[0];
  EXPECT_EQ(uint32_t{DEBUG_MSG_BREAKPOINT}, hit.kind);
  EXPECT_EQ(task.ident, hit.task);
  EXPECT_EQ(address, hit.address);
  EXPECT_EQ(address, hit.registers.eip);
  EXPECT_EQ(0xBEEFu, hit.value);
  EXPECT_TRUE(debugTaskIsStopped(task.ident));
  EXPECT_EQ('t', exce2e::threadState(task.threadId));

  // From the first hit straight on: the second call meets the breakpoint
  // again, so it was put back behind the stepped instruction.
  ASSERT_TRUE(debugGo(client, task.ident));
  std::vector<DebugMessage> afterGo = receive(client, 2);
  EXPECT_EQ(uint32_t{DEBUG_MSG_BREAKPOINT}, afterGo[0].kind);
  EXPECT_EQ(address, afterGo[0].address);
  EXPECT_EQ(uint32_t{DEBUG_MSG_STEP_DONE}, afterGo[1].kind);
  EXPECT_GT(afterGo[1].address, address);

  // One instruction of the original code; the breakpoint is back after it.
  ASSERT_TRUE(debugStep(client, task.ident));
  DebugMessage step = receive(client, 1)[0];
  EXPECT_EQ(uint32_t{DEBUG_MSG_STEP_DONE}, step.kind);
  EXPECT_EQ(task.ident, step.task);
  EXPECT_GT(step.address, address);
  EXPECT_LE(step.address, address + 15);  // one x86 instruction at most
  EXPECT_EQ(step.address, step.registers.eip);
  EXPECT_EQ(0u, step.registers.eflags & 0x100);
  EXPECT_EQ(0xCC, *reinterpret_cast<const volatile uint8_t*>(address));
  EXPECT_EQ('t', exce2e::threadState(task.threadId));
  EXPECT_FALSE(task.done.load());

  ASSERT_TRUE(debugGo(client, task.ident));
  ASSERT_TRUE(eventually([&] { return task.done.load(); }));
  EXPECT_EQ(52u, task.result.load());

  EXPECT_TRUE(debugDeleteBreakpoint(client, address));
  EXPECT_EQ(original, *reinterpret_cast<const volatile uint8_t*>(address));
  debugDisconnectClient(client);
  EXPECT_EQ(5u, excUserActionOfVector(0));
  // No breakpoint or step became a processor exception.
  EXPECT_TRUE(entriesOfKind(exce2e::kDataRecordKind).empty());
}

}  // namespace
