// Starting and stopping task classes and their cycle-time checks.
#include "cyclicsystem/tc_state.h"
#include "cyclicsystem/tce.h"
#include "kernel/rtk_task.h"

namespace {

// Number of tcCycleCheckSuspend calls not yet matched by a resume.
std::atomic<uint32_t> g_checkNesting{0};

}  // namespace

extern "C" {

int32_t tcStart(TcRecord* tc) {
  if (!tc || !tc->cyclicTask) return TC_E_NULL;
  if (tc->started) return TC_E_STATE;
  // Set before the activation and taken back if that fails.
  tc->started = 1;
  tc->stopped = 0;
  // SIOS_E_NOTIFY is retried after a short sleep, with no limit on the attempts; any other error
  // ends the start.
  int32_t status;
  while ((status = siosActivateNotification(tc->notification)) == SIOS_E_NOTIFY) RtkSleepTaskUsec(1);
  if (status != 0) {
    tc->started = 0;
    return TC_E_ACTIVATE;
  }
  // The synchronous start runs in the scheduler task, where the stable
  // list is read without the lock.
  if (tc->syncStarted) tceRaise(tc->events, TCE_STARTED);
  else tceRaiseUnlocked(tc->events, TCE_STARTED);
  return 0;
}

int32_t tcStop(TcRecord* tc) {
  if (!tc || !tc->cyclicTask) return TC_E_NULL;
  if (tc->started != 1) return TC_E_STATE;
  // If this fails the class still counts as started, and tcStop can be called again.
  if (siosDeactivateNotification(tc->notification) != 0) return TC_E_DEACTIVATE;
  tc->started = 0;
  // Keeps TcStartCyclicIfRequired from restarting a class that was stopped on purpose; a
  // successful tcStart clears it.
  tc->stopped = 1;
  tceRaise(tc->events, TCE_STOPPED);
  return 0;
}

int32_t TcStartCyclicIfRequired(TcRecord* tc) {
  if (!tc) return TC_E_NULL;
  if (!tc->cyclicTask) return 0;
  // Before the synchronous start the wish is only recorded, and tcSyncStartClass acts on it later.
  tc->startWanted = 1;
  if (tc->syncStarted != 1 || tc->started || tc->stopped) return 0;
  int32_t status = tcStart(tc);
  return status != 0 ? status : tcCycleCheckOn(tc);
}

int32_t tcSyncStartClass(TcRecord* tc) {
  if (!tc) return TC_E_NULL;
  int32_t status = 0;
  if (tc->cyclicTask) {
    // A class is started if it has programs, if its query callback returns nonzero, if a start was
    // requested or if outputCycleTrigger is set.
    bool query = tc->cbQuery.op && tc->cbQuery.op(tc->cbQuery.arg) != 0;
    if (tc->firstProgram || query || tc->startWanted || tc->outputCycleTrigger) {
      status = tcStart(tc);
      if (status == 0) status = tcCycleCheckOn(tc);
    }
  }
  // Set after tcStart, which picks the unlocked raise while this is still 0, and set even if the
  // start failed.
  tc->syncStarted = 1;
  return status;
}

int32_t tcCycleCheckOn(TcRecord* tc) {
  if (!tc || !tc->notification) return TC_E_NULL;
  // The exception data is handed over before the check is switched on, so that a violation finds
  // it in place.
  if (siosSetExcInfo(tc->notification, tc->excParam, tc->excCode, tc->cyclicTask) != 0 ||
      siosCheckCycleTimeOn(tc->notification) != 0)
    return TC_E_CHECK_ON;
  return 0;
}

int32_t tcSetTolerance(TcRecord* tc, int32_t toleranceCycles) {
  if (!tc || !tc->notification) return TC_E_NULL;
  // -1 selects the configured tolerance in whole cycles: 25000 with a cycle time of 10000 gives 2.
  if (toleranceCycles == -1) toleranceCycles = static_cast<int32_t>(tc->tolerance / tc->cycleTime);
  return siosSetTolerance(tc->notification, toleranceCycles) == 0 ? 0 : TC_E_TOLERANCE;
}

uint32_t tcCycleCheckSuspend(void) {
  siosCheckCycleTimeAllOff();
  return g_checkNesting.fetch_add(1) + 1;
}

uint32_t tcCycleCheckResume(void) {
  uint32_t nesting = g_checkNesting.load();
  // A failed exchange reloads nesting, so the loop retries with the current count and never goes
  // below 0.
  while (nesting > 0 && !g_checkNesting.compare_exchange_weak(nesting, nesting - 1)) {
  }
  if (nesting > 0) --nesting;
  // After two suspends the first resume returns 1 and leaves the checks off; the second returns 0
  // and switches them on.
  if (nesting == 0) siosCheckCycleTimeAllOn();
  return nesting;
}

}  // extern "C"
