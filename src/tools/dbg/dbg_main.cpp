/*
 * Runs the companion as one loop over two sources, the tracer and the exception channel, after a
 * start-up that opens both. A fault goes out as a record and its thread enters the held set; an
 * answer changes the registers of a thread in that set and lets it run again. When receiving on
 * the channel fails, the held threads are passed on and the channel is dropped. The loop ends when
 * tracing does.
 */
#include "tools/dbg/dbg_main.h"

#include <cstdio>
#include <set>
#include <span>
#include <string>

#include "exception/exc_channel.h"
#include "host/host_seqpacket.h"
#include "tools/dbg/dbg_instance.h"
#include "tools/dbg/dbg_record.h"

namespace {

struct Companion {
  HostPid pid = 0;
  std::string instanceName;
  HostSeqpacket* channel = nullptr;
  HostTracer* tracer = nullptr;
  std::set<HostPid> held;  // sent and not yet answered
};

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// The Companion lives in dbgMain, which is never returned to, so the handles are closed here and
// not by a destructor. Start-up failures come here too, with tracer and possibly channel still
// null.
[[noreturn]] void dbgExit(Companion* c, int code) {
  hostTraceClose(c->tracer);
  hostSeqpacketClose(c->channel);
  c->instanceName.assign(c->instanceName.size(), '\0');
  std::fflush(stdout);
  hostProcessExit(code);
}

bool dbgConnectPipe(Companion* c) {
  return hostSeqpacketConnect(excChannelName(c->instanceName), &c->channel) == HostSeqpacketStatus::Ok;
}

// A null channel counts as a failed write, so faults that come after releaseHeld are passed on
// instead of held.
bool dbgWriteExceptionRecord(Companion* c, const ExceptionPipeRecord& record) {
  return c->channel && hostSeqpacketSend(c->channel, std::as_bytes(std::span(&record, 1))) == HostSeqpacketStatus::Ok;
}

void dbgForwardException(Companion* c, const HostTraceFault& fault) {
  HostTraceRegs regs;
  bool readable = hostTraceGetRegs(c->tracer, fault.thread, &regs);
  ExceptionPipeRecord record;
  dbgBuildRecord(c->pid, fault, readable ? &regs : nullptr, &record);
  if (dbgWriteExceptionRecord(c, record)) {
    c->held.insert(fault.thread);
    return;
  }
  say("Write to debug pipe failed");
  hostTracePassOn(c->tracer, fault.thread);
}

// The runtime no longer listens: nobody will answer the held threads.
void releaseHeld(Companion* c) {
  for (HostPid t : c->held) hostTracePassOn(c->tracer, t);
  c->held.clear();
  hostSeqpacketClose(c->channel);
  c->channel = nullptr;
}

void handleAnswer(Companion* c) {
  ExceptionPipeAnswer answer;
  size_t size = 0;
  HostSeqpacketStatus s = hostSeqpacketReceive(c->channel, std::as_writable_bytes(std::span(&answer, 1)), 0, &size);
  if (s == HostSeqpacketStatus::Timeout) return;
  if (s != HostSeqpacketStatus::Ok) {
    releaseHeld(c);
    return;
  }
  HostPid thread = static_cast<HostPid>(answer.threadId);
  // Only a complete resume answer for a held thread may touch registers. A second answer for the
  // same thread is dropped, since the successful resume took it out of the set.
  if (size != sizeof answer || answer.action != kExcAnswerResume || !c->held.count(thread)) {
    say("Answer on debug pipe dropped");
    return;
  }
  // The current registers are read first because the answer replaces only the groups its flags
  // name.
  HostTraceRegs regs;
  if (!hostTraceGetRegs(c->tracer, thread, &regs)) {
    c->held.erase(thread);  // it was killed meanwhile
    return;
  }
  dbgApplyAnswer(answer.context, &regs);
  // On failure the thread stays in the set, so a later releaseHeld still passes it on.
  if (!hostTraceResume(c->tracer, thread, &regs)) {
    say("Resume of a stopped thread failed");
    return;
  }
  c->held.erase(thread);
}

[[noreturn]] void dbgHandleDebugEvents(Companion* c) {
  for (;;) {
    HostTraceFault fault;
    switch (hostTraceWait(c->tracer, c->channel, &fault)) {
      case HostTraceEvent::Fault: dbgForwardException(c, fault); break;
      case HostTraceEvent::ChannelReady: handleAnswer(c); break;
      case HostTraceEvent::Ended:
      case HostTraceEvent::Failed: dbgExit(c, 0);
    }
  }
}

}  // namespace

int dbgMain(int argc, char** argv) {
  Companion c;
  switch (dbgReadInstanceName(&c.instanceName)) {
    case DbgInstanceStatus::OpenFailed: say("Could not open file InstanceName.txt"); dbgExit(&c, 1);
    case DbgInstanceStatus::ReadFailed: say("Could not read file InstanceName.txt"); dbgExit(&c, 1);
    case DbgInstanceStatus::Ok: break;
  }
  if (!hostProcessRaisePriority()) say("SetPriorityClass(HIGH_PRIORITY_CLASS) failed");
  c.pid = argc > 1 ? dbgParseProcessId(argv[1]) : 0;
  if (c.pid == 0) {
    say("FERRANT.exe process not active");
    dbgExit(&c, 1);
  }
  if (!dbgConnectPipe(&c)) {
    say("Connect to debug pipe failed");
    dbgExit(&c, 1);
  }
  int error = 0;
  // Attached only once the channel is connected, so that the first fault already has somewhere to
  // go.
  c.tracer = hostTraceAttach(c.pid, &error);
  if (!c.tracer) {
    std::printf("DebugActiveProcess Error %d ProcessId=%d\n", error, static_cast<int>(c.pid));
    dbgExit(&c, 1);
  }
  dbgHandleDebugEvents(&c);
}
