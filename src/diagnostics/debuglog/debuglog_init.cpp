/*
 * Brings the debug log up and ends its task. debugLogInit starts the task, sets the path, creates
 * "critical" and applies the target configuration, in that order. debugLogTaskStop sends the last
 * event and then waits for the semaphore that the task releases once its queue is destroyed.
 */
#include "configuration/target_config.h"
#include "diagnostics/debuglog/debuglog_int.h"
#include "kernel/base/kopath_dirs.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kQueueBytes = 1024 * 1024;
constexpr uint32_t kTaskStack = 16384;
constexpr uint16_t kEventLines = 0x1;
constexpr uint16_t kEventStop = 0x2;
constexpr uint32_t kStopWaitUs = 1000000;

RtkIdent g_task = 0;
RtkIdent g_stopped = 0;

void taskMain(void*) {
  for (;;) {
    uint16_t bits = 0;
    RtkReceiveTaskEvent(0, kEventLines | kEventStop, 0, RTK_WAIT_FOREVER, &bits);
    // Drained before the stop bit is tested, so a stop that arrives together with lines still gets
    // them written.
    if (bits & kEventLines) debugLogQueueDrain();
    if (bits & kEventStop) break;
  }
  debugLogQueueSetTask(0);
  debugLogQueueDestroy();
  RtkReleaseSemaphore(g_stopped);
}

void applyTargetEntry() {
  if (const char* text = targetConfigGetString("debugLog")) debugLogApplyConfigText(text);
}

void startTask() {
  if (!debugLogQueueCreate(kQueueBytes)) return;
  if (RtkCreateSemaphoreEx("DebugLogSem", 0, 1, &g_stopped) != RTK_OK) return;
  uint16_t priority = GetObjectPriority("debugLog", nullptr);
  RtkIdent task = 0;
  // Created suspended, so that the queue knows its task before the task first runs.
  if (RtkCreateTask("DebugLog", priority, 0, kTaskStack, RTK_TASK_SUSPENDED, taskMain, nullptr, &task) != RTK_OK) {
    return;
  }
  g_task = task;
  debugLogQueueSetTask(task);
  RtkResumeTask(task);
}

}  // namespace

extern "C" {

void debugLogInit(void) {
  startTask();
  if (const char* root = koPathGetRootDir()) debugLogSetGlobalPath(root);
  // Comes after the path, because creating the component measures its file there.
  debugLogComponentCreate(kDebugLogCritical);
  // The log stays off until a configuration entry or debugLogEnable switches it on.
  debugLogDisable();
  targetConfigLoad();
  applyTargetEntry();
}

void debugLogReloadConfig(void) {
  targetConfigLoad();
  applyTargetEntry();
}

void debugLogTaskStop(void) {
  if (g_task == 0) return;
  RtkSendTaskEvent(g_task, kEventLines | kEventStop);
  RtkAcquireSemaphore(g_stopped, kStopWaitUs);
  g_task = 0;
}

}  // extern "C"
