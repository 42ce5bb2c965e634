// Stopping, stepping and continuing tasks. A task is stopped either by
// debugStop (a kernel suspend) or because the debug companion holds its
// thread at a breakpoint or step; only a held thread's context can be read
// and changed on this host, so only a held task can be stepped.
#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_state.h"
#include "exception/exc_held.h"
#include "kernel/rtk_fifo.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kTrapFlag = 0x100;
constexpr uint32_t kStepWaitUs = 5000u * 1000u;

bool getThreadContext(uint32_t threadId, ExcContext* context) {
  if (threadId == 0 || !context || !excHeldGetContext(threadId, context)) {
    DEBUG_LOG("Get thread context failed");
    return false;
  }
  context->contextFlags = kExcContextFull;
  return true;
}

// The companion's hold and a kernel suspend are undone by different calls. The hold is checked
// first, so a task that is both held and suspended only loses the hold here.
bool resumeTask(RtkIdent task, uint32_t threadId) {
  if (excHeldIsHeld(threadId)) return excHeldResume(threadId);
  return RtkResumeTask(task) == 0;
}

// Runs the task for one instruction: sets the trap flag in the held context, lifts a breakpoint
// under eip, lets the thread go and waits for handleSingleStepEvent, which re-arms the breakpoint
// and saves the registers sent on here. The result is also false when the step was done but its
// message could not be queued.
bool doDebugStep(DebugClient* client, RtkIdent task) {
  uint32_t threadId = debugThreadOfTask(task);
  if (!debugTaskIsStopped(task)) return false;
  ExcContext context;
  debugLock();
  client->steppedOver = nullptr;
  if (!getThreadContext(threadId, &context)) {
    debugUnlock();
    return false;
  }
  // With this flag set the processor raises a single-step exception after the next instruction.
  context.eFlags |= kTrapFlag;
  excHeldSetContext(threadId, &context);
  if (DebugBreakpoint* bp = isExecOnBreakpoint(client, task, context.eip)) {
    DEBUG_LOG("Single step on breakpoint: 0x%08X", static_cast<unsigned>(bp->address));
    // With 0xCC still in place the thread would hit the same breakpoint again instead of running
    // the instruction it replaced.
    setOpcode(bp->address, bp->savedByte);
    client->steppedOver = bp;
  }
  // Released before the thread runs: the step handler needs this lock before it can release the
  // semaphore waited for below.
  debugUnlock();
  DEBUG_LOG("Single step resume thread");
  if (!resumeTask(task, threadId)) {
    DEBUG_LOG("Single step failed");
    return false;
  }
  DEBUG_LOG("Single step wait for event handler");
  if (RtkAcquireSemaphore(client->stepDone, kStepWaitUs) != 0) {
    DEBUG_LOG("Single step failed");
    return false;
  }
  DEBUG_LOG("Single step done");
  DEBUG_LOG("Debug step fire event");
  DebugMessage message = {};
  message.kind = DEBUG_MSG_STEP_DONE;
  message.task = task;
  message.registers = client->stepRegisters;
  message.address = message.registers.eip;
  return RtkWriteFifo(client->queue, &message, sizeof message, 0) == 0;
}

}  // namespace

// A match counts only for the thread of the last record received and for a breakpoint this client
// set. Call it with the lock held.
DebugBreakpoint* isExecOnBreakpoint(DebugClient* client, RtkIdent task, uint32_t eip) {
  DEBUG_LOG("Execute on breakpoint EIP=0x%08X", static_cast<unsigned>(eip));
  DebugBreakpoint* bp = nullptr;
  if (client && debugThreadOfTask(task) == g_debug.lastRecord.threadId && task != 0)
    bp = debugFindBreakpoint(client, eip);
  if (bp)
    DEBUG_LOG("Execute on breakpoint BP=0x%08X", static_cast<unsigned>(bp->address));
  else
    DEBUG_LOG("Execute not on breakpoint");
  return bp;
}

bool debugStop(DebugClient*, RtkIdent task) {
  if (task == 0 || task == RtkGetCurrentTaskIdent()) return false;
  DEBUG_LOG("Stop task RTK_TASK_H: %lu", static_cast<unsigned long>(task));
  RtkSuspendTask(task);
  return true;
}

bool debugTaskIsStopped(RtkIdent task) {
  uint32_t threadId = debugThreadOfTask(task);
  return threadId != 0 && (excHeldIsHeld(threadId) || RtkIsTaskSuspended(task));
}

bool debugStep(DebugClient* client, RtkIdent task) {
  DEBUG_LOG("Debug step RTK_TASK_H: %lu", static_cast<unsigned long>(task));
  return client && doDebugStep(client, task);
}

// Resumes a task that is only suspended, releases one held away from a breakpoint, and steps one
// held on a breakpoint first. In that last case the call waits as debugStep does, and the client
// gets a step-done message too.
bool debugGo(DebugClient* client, RtkIdent task) {
  DEBUG_LOG("Debug go RTK_TASK_H: %lu", static_cast<unsigned long>(task));
  uint32_t threadId = debugThreadOfTask(task);
  if (!client || threadId == 0) return false;
  DEBUG_LOG("Continue RTK_TASK_H: %lu, THREAD_ID: %lu", static_cast<unsigned long>(task),
            static_cast<unsigned long>(threadId));
  // A task that debugStop suspended has no context to read here; it cannot
  // sit on a breakpoint it has not hit.
  if (!excHeldIsHeld(threadId)) return RtkResumeTask(task) == 0;
  ExcContext context;
  if (!getThreadContext(threadId, &context)) return false;
  debugLock();
  DebugBreakpoint* bp = isExecOnBreakpoint(client, task, context.eip);
  if (bp) {
    DEBUG_LOG("Continue on breakpoint: 0x%08X", static_cast<unsigned>(bp->address));
    // Set before the step starts, so that handleSingleStepEvent lets the thread run on once the
    // breakpoint is armed again.
    client->goAfterStep = 1;
  }
  debugUnlock();
  if (!bp) return resumeTask(task, threadId);
  return debugStep(client, task);
}
