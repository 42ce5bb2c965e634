/*
 * Brings restart control up: it clears the shared state, creates the semaphore and then the two
 * tasks, installs the finishers and records the outcome in setup. Shutdown requests wait for setup
 * to leave 0 and then send their event to shutdownTask. rpsShutdownInit comes afterwards and adds
 * the hook that the shutdown task calls ahead of the finisher.
 */
#include "cyclicsystem/sios.h"
#include "host/host_process.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "startup/restart/rps_shutdown.h"
#include "startup/restart/rstc_state.h"

namespace {

constexpr uint32_t kWatchdogStack = 4096;
constexpr uint32_t kShutdownStack = 16384;

RstcState g_state;

// Leaves the two finishers alone; rstcInit sets them once the tasks exist.
void resetState() {
  RstcState& s = g_state;
  s.initialised = false;
  s.setup = 0;
  s.reboot = false;
  s.bootMode = RSTC_KIND_WARM;
  s.reasonFlag = s.powerFailFlag = s.crmFlag2 = s.unclean = false;
  s.statusBootMode = 0;
  s.shutdownStarted = false;
  s.watchdogTask = 0;
  s.shutdownTask = 0;
  s.watchdogSem = 0;
  s.shutdownHook = nullptr;
}

bool setupFailed() {
  g_state.setup = 2;
  return false;
}

}  // namespace

RstcState& rstcState() { return g_state; }

// No CPU hardware layer on this host: the finishers only end the process.
void rstcDefaultReboot(void) { hostProcessExit(0); }
void rstcDefaultPowerOff(void) { hostProcessExit(0); }

extern "C" void sysSetDefaultFinishers(void) {
  g_state.rebootFinisher = rstcDefaultReboot;
  g_state.powerOffFinisher = rstcDefaultPowerOff;
}

extern "C" bool rstcInit(void) {
  resetState();
  RstcState& s = g_state;
  uint16_t priority = static_cast<uint16_t>(siosGetTaskPriority() - 1);
  // Has to exist before the watchdog task, which waits on it from its first lines.
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &s.watchdogSem) != 0) return setupFailed();
  RtkIdent task = 0;
  if (RtkCreateTask(RSTC_WATCHDOG_TASK, priority, kWatchdogStack, 0, 0, rstcWatchdogTask, nullptr, &task) != 0) {
    RtkDeleteSemaphore(s.watchdogSem);
    s.watchdogSem = 0;
    return setupFailed();
  }
  s.watchdogTask = task;
  if (RtkCreateTask(RSTC_SHUTDOWN_TASK, priority, kShutdownStack, 0, 0, rstcShutdownTask, nullptr, &task) != 0) {
    return setupFailed();
  }
  s.shutdownTask = task;
  sysSetDefaultFinishers();
  s.initialised = true;
  // Stored last, because wakeShutdown stops polling on a nonzero value and then reads shutdownTask
  // at once.
  s.setup = 1;
  return true;
}

extern "C" bool rpsShutdownInit(void) {
  // rstcInit clears the hook, so one installed earlier would be lost.
  if (!g_state.initialised) return false;
  g_state.shutdownHook = rpsShutdownHook;
  return true;
}
