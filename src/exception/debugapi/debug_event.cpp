// Breakpoint and single-step records from the exception channel.
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_state.h"
#include "exception/exc_held.h"
#include "host/host_codepatch.h"
#include "kernel/rtk_fifo.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint8_t kInt3 = 0xCC;
constexpr uint32_t kTrapFlag = 0x100;

// Runs with the debug lock held, so it must not wait: with timeout 0, a message that finds the
// queue full is lost and only logged.
void notifyClient(DebugClient* client, const DebugMessage* message) {
  RtkStatus status = RtkWriteFifo(client->queue, message, sizeof *message, 0);
  if (status != 0) DEBUG_LOG("Event - send message failed %d", static_cast<int>(status));
}

// Decides whose int3 was hit. A listed breakpoint leaves the thread held until debugGo or
// debugStep and tells the clients; a stale one lets the thread run on; any other int3 returns
// false with the thread's context untouched.
bool handleBreakpointEvent(const ExceptionPipeRecord* record) {
  ExcContext context = record->context;
  // The reported eip is already past the one-byte int3: for a patch at 0x00401000 it reads
  // 0x00401001, and the subtraction gives the patch's address back.
  uint32_t address = context.eip - 1;
  RtkIdent task = RtkFindTaskByThreadId(record->threadId);
  DEBUG_LOG("Breakpoint event THREAD_ID: %lu, EIP: 0x%08X", static_cast<unsigned long>(record->threadId),
            static_cast<unsigned>(context.eip));
  debugLock();
  bool ours = debugFindAnyBreakpoint(address) != nullptr;
  uint8_t now = 0;
  // Hit just before its breakpoint went away: the original byte is back,
  // so the thread only has to run it.
  bool stale = !ours && hostCodeReadByte(address, &now) && now != kInt3;
  if (ours || stale) {
    // Without this rewind the thread would go on one byte into the original instruction.
    context.eip = address;
    excHeldSetContext(record->threadId, &context);
  }
  if (ours) {
    DebugMessage message = {};
    message.kind = DEBUG_MSG_BREAKPOINT;
    message.task = task;
    excRegistersFromContext(&context, &message.registers);
    message.address = address;
    for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_debug.clients)); n; n = kolistNext(n)) {
      DebugClient* client = reinterpret_cast<DebugClient*>(n);
      DebugBreakpoint* bp = debugFindBreakpoint(client, address);
      message.value = bp ? bp->userValue : 0;
      notifyClient(client, &message);
    }
  }
  debugUnlock();
  if (stale) excHeldResume(record->threadId);
  return ours || stale;
}

// Finishes what doDebugStep began: re-arms the breakpoint stepped over, hands the registers to the
// waiting step and, after debugGo, lets the thread run on.
void handleSingleStepEvent(const ExceptionPipeRecord* record) {
  DEBUG_LOG("Single step event THREAD_ID: %lu EIP: 0x%08X", static_cast<unsigned long>(record->threadId),
            static_cast<unsigned>(record->context.eip));
  // The processor clears the trap flag when it reports the step; the copy
  // the thread goes on with must not keep it.
  ExcContext context = record->context;
  context.eFlags &= ~kTrapFlag;
  excHeldSetContext(record->threadId, &context);
  bool resume = false;
  debugLock();
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_debug.clients)); n; n = kolistNext(n)) {
    DebugClient* client = reinterpret_cast<DebugClient*>(n);
    DEBUG_LOG("Single step event for client: 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(client)));
    if (client->steppedOver) {
      DEBUG_LOG("Single step event on breakpoint: 0x%08X", static_cast<unsigned>(client->steppedOver->address));
      // The original instruction has now run, so the int3 can return without stopping the thread
      // on it again.
      setOpcode(client->steppedOver->address, kInt3);
      client->steppedOver = nullptr;
    }
    if (client->goAfterStep) {
      client->goAfterStep = 0;
      resume = true;
      DEBUG_LOG("Single step event after go on breakpoint");
    }
    // Stored before the semaphore is released, because doDebugStep reads them as soon as its wait
    // ends.
    excRegistersFromContext(&context, &client->stepRegisters);
    RtkReleaseSemaphore(client->stepDone);
  }
  debugUnlock();
  // After a plain debugStep the thread stays held here, ready for the next step or go.
  if (resume) excHeldResume(record->threadId);
  DEBUG_LOG("Single step event done");
}

}  // namespace

bool debugHandleException(const ExceptionPipeRecord* record) {
  DEBUG_LOG("Debug exception message received Code: 0x%08X, THREAD_ID: %lu",
            static_cast<unsigned>(record->exceptionCode), static_cast<unsigned long>(record->threadId));
  // isExecOnBreakpoint compares this record's thread with the task's, so it is stored before the
  // event is handled.
  std::memcpy(&g_debug.lastRecord, record, sizeof *record);
  if (g_debug.lock == 0) return false;
  if (record->exceptionCode == kExcCodeBreakpoint) return handleBreakpointEvent(record);
  if (record->exceptionCode == kExcCodeSingleStep) {
    handleSingleStepEvent(record);
    return true;
  }
  DEBUG_LOG("Unknown event %ld", static_cast<long>(record->exceptionCode));
  return false;
}
