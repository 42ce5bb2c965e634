// Init and exit requests, and their abort.
#include "cyclicsystem/tcie_int.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

void activate(SiosNotification* notification) {
  // The scheduler refuses while an earlier change is still pending.
  while (siosActivateNotification(notification) != 0) RtkSleepTaskUsec(1);
}

// Converts the class's times to ticks: with a tick of 1000, a cycle of 10000 and an input
// displacement of 2000 become 10 and 2. The tolerance is given in whole cycles, 20000 becoming 2.
// Other requests get a period of one tick without displacement.
void applyTiming(SiosNotification* notification, const TcRecord* tc, bool useClassTiming) {
  if (useClassTiming && tc->outputCycleTrigger && tc->tickUsec != 0 && tc->cycleTime != 0) {
    uint32_t tick = tc->tickUsec;
    siosSetTiming(notification, static_cast<int32_t>(tc->cycleTime / tick),
                  static_cast<int32_t>(tc->inputDisplacement / tick), static_cast<int32_t>(tc->outputDisplacement / tick),
                  static_cast<int32_t>(tc->tolerance / tc->cycleTime));
  } else {
    siosSetTiming(notification, 1, 0, 0, 0);
  }
}

int32_t run(TcRecord* tc, cypRecord* program, TcInitExitRecord* role, bool useClassTiming) {
  if (tc == nullptr) return TC_E_NULL;
  IeRecord* ie = &g_ie;
  if (ie->ieTask == 0) return TC_E_STATE;
  // Held until the result has been copied, because the record describes a single request.
  RtkAcquireSemaphore(ie->exclusiveSem, RTK_WAIT_FOREVER);
  RtkSetTaskPriority(ie->ieTask, role->priority);
  ie->tc = tc;
  ie->role = role;
  ie->chain = program != nullptr ? program : tc->firstProgram;
  SiosNotification* notification = ieNotificationOf(role);
  applyTiming(notification, tc, useClassTiming);
  // Activated after tc, role and chain are set, since the callbacks and the task read them.
  activate(notification);
  // Released by the task when the request is finished, or by tcAbortInitExit in its place.
  RtkAcquireSemaphore(ie->doneSem, RTK_WAIT_FOREVER);
  siosDeactivateNotification(notification);
  int32_t result = ie->result;
  ie->started = 0;
  ie->chain = nullptr;
  RtkReleaseSemaphore(ie->exclusiveSem);
  return result;
}

// Takes leftover releases without waiting, so the replacement task does not act on signals meant
// for the aborted request.
void drain(RtkIdent sem) {
  while (RtkAcquireSemaphore(sem, 0) == 0) {
  }
}

}  // namespace

extern "C" {

int32_t tcRunProgramInit(TcRecord* tc, cypRecord* program) {
  return tc != nullptr ? run(tc, program, &tc->init, true) : TC_E_NULL;
}

int32_t tcRunProgramExit(TcRecord* tc, cypRecord* program) {
  // Class timing applies to an exit while the class is stopped; a started class gets the one-tick
  // timing.
  return tc != nullptr ? run(tc, program, &tc->exit, !tc->started) : TC_E_NULL;
}

int32_t tcAbortInitExit(TcRecord* tc, cypRecord* program) {
  if (tc == nullptr) return TC_E_NULL;
  IeRecord* ie = &g_ie;
  if (ie->tc != tc || !ie->started || ie->role == nullptr) return TC_E_STATE;
  // A null program matches whatever is running; otherwise it must be the one being executed at
  // this moment.
  if (program != nullptr && ie->role->running != program) return TC_E_STATE;
  if (ie->ieTask == 0) return 0;
  TcInitExitRecord* role = ie->role;
  RtkIdent old = ie->ieTask;
  // Stopped first, so the old task cannot take a semaphore or change the record while both are
  // being reset.
  RtkSuspendTask(old);
  siosDeactivateNotification(ieNotificationOf(role));
  drain(ie->goSem);
  drain(ie->outputSem);
  ie->started = 0;
  if (!tc->started) tc->inOutput = 0;
  // Parked, not ended: the old thread may hold locks of other objects,
  // which stay held rather than being torn down under their owners.
  RtkDeleteTask(old);
  ie->ieTask = 0;
  if (ieCreateTask() != 0) ie->ieTask = 0;
  // Class records keep their own copy of the task id. If no new task could be made, they get 0.
  for (TcRecord* r = tcGetFirst(); r != nullptr; r = tcGetNext(r)) {
    if (r->init.task == old) r->init.task = ie->ieTask;
    if (r->exit.task == old) r->exit.task = ie->ieTask;
  }
  role->running = nullptr;
  // Written before doneSem is released, because run reads it as soon as it wakes.
  ie->result = role == &tc->init ? TC_E_INIT_ABORTED : TC_E_EXIT_ABORTED;
  RtkReleaseSemaphore(ie->doneSem);
  return 0;
}

}  // extern "C"
