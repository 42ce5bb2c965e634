#include "exception/exc_pipe_server.h"

#include <mutex>
#include <string>

#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_api.h"
#include "exception/exc_channel.h"
#include "exception/exc.h"
#include "exception/exc_codes.h"
#include "exception/exc_held.h"
#include "host/host_seqpacket.h"
#include "kernel/base/koexc_frame.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kServerStackBytes = 4096;

HostSeqpacketListener* g_listener = nullptr;
HostPid g_companion = 0;
std::mutex g_sendLock;
HostSeqpacket* g_end = nullptr;

bool sendAnswer(const ExceptionPipeAnswer* answer) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  if (!g_end) return false;
  auto bytes = std::as_bytes(std::span<const ExceptionPipeAnswer, 1>(answer, 1));
  return hostSeqpacketSend(g_end, bytes) == HostSeqpacketStatus::Ok;
}

void setEnd(HostSeqpacket* end) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  if (g_end) hostSeqpacketClose(g_end);
  g_end = end;
}

void raiseProcessorException(const ExceptionPipeRecord* message) {
  ExcRecord record = {};
  record.type = EXC_TYPE_PROCESSOR;
  record.number = excVectorOfCode(message->exceptionCode, &record.addressFault);
  record.threadId = message->threadId;
  record.priority = -1;
  uint16_t priority = 0;
  RtkIdent task = RtkFindTaskByThreadId(message->threadId);
  if (task != 0 && RtkGetTaskPriority(task, &priority) == 0) record.priority = priority;
  exceptionRaise(&record);
}

void log(int line, const char* format, unsigned value) {
  debugLog(EXC_DEBUGLOG_COMPONENT, 1, line, __FILE__, "debugExceptionMsgHandler", format, value);
}

// Reads records until the companion goes away; false on a host failure.
bool serveConnection(HostSeqpacket* end) {
  for (;;) {
    ExceptionPipeRecord record;
    size_t size = 0;
    auto buffer = std::as_writable_bytes(std::span<ExceptionPipeRecord, 1>(&record, 1));
    HostSeqpacketStatus status = hostSeqpacketReceive(end, buffer, kHostSeqpacketForever, &size);
    if (status == HostSeqpacketStatus::Closed) return true;
    if (status != HostSeqpacketStatus::Ok) return false;
    // A message of another size is no record: dropped, reading goes on.
    if (size == sizeof record) debugExceptionMsgHandle(&record);
  }
}

// The channel takes one companion, as the host pipe it stands for takes one
// client. Once the companion is connected the name goes: it would outlive
// the runtime in the host's object directory and serves nobody else.
HostSeqpacket* acceptCompanion() {
  for (;;) {
    HostSeqpacket* end = nullptr;
    HostSeqpacketStatus status = hostSeqpacketAccept(g_listener, g_companion, kHostSeqpacketForever, &end);
    if (status == HostSeqpacketStatus::Refused) {
      log(__LINE__, "exception channel: refused a peer that is not the companion (%u)", 0);
      continue;
    }
    if (status != HostSeqpacketStatus::Ok) {
      log(__LINE__, "Quillon exception handler failed, ConnectNamePipe error 0x%x", static_cast<unsigned>(status));
      return nullptr;
    }
    hostSeqpacketListenerClose(g_listener);
    g_listener = nullptr;
    return end;
  }
}

void debugExceptionMsgHandler(void*) {
  if (HostSeqpacket* end = acceptCompanion()) {
    setEnd(end);
    bool served = serveConnection(end);
    // Threads the companion held are let go when it ends.
    excHeldClear();
    setEnd(nullptr);
    if (!served) log(__LINE__, "Quillon exception handler failed, GetLastError 0x%x", 0);
  }
  RtkDeleteTask(0);
}

}  // namespace

bool excChannelCreate(const char* instanceName) {
  // The companion connects to the same name (it reads the instance name itself).
  g_listener = hostSeqpacketListen(excChannelName(instanceName ? instanceName : ""));
  return g_listener != nullptr;
}

bool excPipeServerStart(HostPid companion) {
  if (!g_listener) return false;
  g_companion = companion;
  excHeldSetSink(sendAnswer);
  uint8_t notFound = 0;
  uint16_t priority = GetObjectPriorityQuiet("KoException", &notFound);
  RtkIdent task = 0;
  return RtkCreateTask("QuillonProtectedException", priority, 0, kServerStackBytes, 0, debugExceptionMsgHandler,
                       nullptr, &task) == 0;
}

void debugExceptionMsgHandle(const ExceptionPipeRecord* record) {
  excHeldStore(record);
  uint32_t code = record->exceptionCode;
  if (code == kExcCodeBreakpoint || code == kExcCodeSingleStep) {
    // An int3 that no breakpoint of ours explains is a fault of the code
    // that ran into it; leaving it parked would hide it.
    if (debugHandleException(record) || code == kExcCodeSingleStep) return;
  } else if (code == kExcCodeAccessViolation && koexcRecover(record->threadId)) {
    excHeldResume(record->threadId);
    return;
  }
  raiseProcessorException(record);
}
