/*
 * Carries out the end of the process in two tasks. The shutdown task sleeps until a halt or reboot
 * event arrives, then runs the hook and the matching finisher. The watchdog task wakes on each
 * release of watchdogSem until shutdownStarted is set, and from then on paces itself by sleeping.
 */
#include "diagnostics/profiler/profiler.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "startup/restart/crm.h"
#include "startup/restart/rstc_state.h"

namespace {

constexpr uint16_t kEventHalt = 1;
constexpr uint16_t kEventReboot = 2;
constexpr uint32_t kWatchdogPauseUs = 10000;
constexpr uint16_t kWatchdogTopPriority = 255;
// No CPU hardware: no shutdown time-out, and retriggering serves nothing.
constexpr uint32_t kShutdownTimeoutSec = 0;

void retriggerWatchdog() {}

}  // namespace

void rstcShutdownTask(void*) {
  RstcState& s = rstcState();
  uint16_t bits = 0;
  // A failed receive and one without either bit both lead back to waiting, so only a real request
  // starts the end.
  while (RtkReceiveTaskEvent(0, kEventHalt | kEventReboot, 0, RTK_WAIT_FOREVER, &bits) != 0 ||
         (bits & (kEventHalt | kEventReboot)) == 0) {
  }
  // A halt wins over a reboot asked at the same time.
  bool reboot = (bits & kEventHalt) == 0;
  // Stored before shutdownStarted, since the watchdog task picks its branch by reboot once that
  // flag lets it out of its loop.
  s.reboot = reboot;
  uint8_t kind = crmReadByte(CRM_KIND);
  s.shutdownStarted = true;
  if (RstcShutdownHook hook = s.shutdownHook) hook(kind & RSTC_KIND_MASK, reboot, true);
  RstcFinisher finish = reboot ? s.rebootFinisher.load() : s.powerOffFinisher.load();
  if (finish) finish();
  // Reached when no finisher is set or the finisher returned, so the process ends either way.
  rstcDefaultPowerOff();
}

void rstcWatchdogTask(void*) {
  RstcState& s = rstcState();
  RtkAcquireSemaphore(s.watchdogSem, RTK_WAIT_FOREVER);
  while (!s.shutdownStarted) {
    RtkAcquireSemaphore(s.watchdogSem, RTK_WAIT_FOREVER);
    retriggerWatchdog();
  }
  if (!s.reboot) {
    for (;;) {
      RtkSleepTaskUsec(kWatchdogPauseUs);
      retriggerWatchdog();
    }
  }
  // Rounds to passes of 10 ms: 0 s gives 5000 / 10000 = 0 passes, 1 s would give 100.
  for (uint32_t n = (kShutdownTimeoutSec * 1000000u + 5000u) / 10000u; n > 0; --n) {
    RtkSleepTaskUsec(kWatchdogPauseUs);
    retriggerWatchdog();
  }
  KoProfilerLogEvent(KOPROFILER_EVENT_SYSTEM_STOP, 0xFFFFFFFFu);
}

extern "C" void sysReleaseServiceWdg(void) {
  RtkIdent sem = rstcState().watchdogSem;
  if (sem) RtkReleaseSemaphore(sem);
}

extern "C" void sysOnSchedulerStopped(void) {
  RstcState& s = rstcState();
  // Set before the release, so that the woken task finds its loop condition false instead of
  // waiting again.
  s.shutdownStarted = true;
  if (RtkIdent task = s.watchdogTask) RtkSetTaskPriority(task, kWatchdogTopPriority);
  sysReleaseServiceWdg();
}
