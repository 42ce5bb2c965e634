// The init/exit task: its creation, its notifications and its body.
#include <initializer_list>

#include "cyclicsystem/cyp_profile.h"
#include "cyclicsystem/tcidle.h"
#include "cyclicsystem/tcie_int.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "kernel/sysstate.h"

// The single record behind the task and both notifications; tc, role and chain describe the
// request being served.
IeRecord g_ie;
IeProgramOps g_ieOps;

namespace {

constexpr uint32_t kTaskFlags = 4;
// Without any class "Stack" the extra stack is 0, which the kernel refuses
// on its own; this base keeps the task creatable.
constexpr uint32_t kBaseStack = 4096;
constexpr uint8_t kInitDescrAfterRun = 3;

void call(const TcCallback& callback) {
  if (callback.op != nullptr) callback.op(callback.arg);
}

// Tells the kind of request by the address of its role, so tc and role must both be set.
bool isInit(const IeRecord* ie) { return ie->role == &ie->tc->init; }

void profile(const IeRecord* ie, uint32_t step) {
  KoProfilerLogEvent((isInit(ie) ? KOPROFILER_EVENT_INIT : KOPROFILER_EVENT_EXIT) | step, TcName2NoEx(ie->role->name));
}

const SysStateBlock* stateBlock() { return static_cast<const SysStateBlock*>(*GetRpsAnchorAddress(0)); }

// The class's own cycle does the copies when it runs: an exit then, and an
// init of a class whose outputs its cycle triggers.
bool classCopies(const IeRecord* ie) {
  return ie->tc->started && (!isInit(ie) || ie->tc->outputCycleTrigger);
}

// Starts the request in the task unless the class is in its input phase; then goSem is not
// released and 0 is answered. Both flags are set before goSem, so they are valid once the task
// wakes.
uint8_t onStart(void* argument) {
  auto* ie = static_cast<IeRecord*>(argument);
  TcRecord* tc = ie->tc;
  if (tc == nullptr) return 1;
  if (tc->started && tc->inInput) return 0;
  call(tc->cbCycleStart);
  ie->busy = 1;
  ie->started = 1;
  RtkReleaseSemaphore(ie->goSem);
  return 1;
}

// Without busy there is no request to signal, and outputSem is left alone so that no stray release
// ends a later wait early.
uint8_t onOutput(void* argument) {
  auto* ie = static_cast<IeRecord*>(argument);
  if (!ie->busy) return 1;
  RtkReleaseSemaphore(ie->outputSem);
  return 0;
}

// Finding the release still in outputSem means that body has not taken it; busy then stays 1 and
// the next onOutput releases again. Once body has taken it, busy drops to 0.
uint8_t onCheck(void* argument) {
  auto* ie = static_cast<IeRecord*>(argument);
  if (!ie->started) {
    ie->busy = 0;
    return 1;
  }
  // Taken back: the request had not reached its output phase yet and
  // waits for the next one.
  ie->busy = RtkAcquireSemaphore(ie->outputSem, 0) == 0 ? 1 : 0;
  return 0;
}

// Runs the chain in order and stops at the first failing code. When runReached is 1, just the
// first program is run. Without a state block, initDescr is 0 and the chain is run in full.
int32_t runInit(IeRecord* ie) {
  const SysStateBlock* block = stateBlock();
  bool afterRun = block != nullptr && block->runReached == 1;
  int32_t code = 0;
  for (cypRecord* program = ie->chain; program != nullptr; program = program->next) {
    program->initDescr = afterRun ? kInitDescrAfterRun : (block != nullptr ? block->bootMode : 0);
    // The field current keeps the last program after the loop, while running is cleared after
    // each; tcAbortInitExit compares against running.
    ie->role->current = program;
    ie->role->running = program;
    cypProfile(KOPROFILER_EVENT_PROGRAM_INIT, program);
    // Dynamic programs get neither relocation nor an init call, yet are still profiled and count
    // as successful.
    if (!cypIsDynamic(program)) {
      code = g_ieOps.relocate != nullptr ? g_ieOps.relocate(program) : 0;
      if (code == 0 && g_ieOps.callInit != nullptr) code = g_ieOps.callInit(program);
    }
    cypProfile(KOPROFILER_EVENT_PROGRAM_INIT_DONE, program);
    ie->role->running = nullptr;
    if (code != 0 || afterRun) break;
  }
  return code;
}

// Follows the stopping rules of runInit, but calls the exit entry for dynamic programs too.
int32_t runExit(IeRecord* ie) {
  const SysStateBlock* block = stateBlock();
  bool afterRun = block != nullptr && block->runReached == 1;
  int32_t code = 0;
  for (cypRecord* program = ie->chain; program != nullptr; program = program->next) {
    ie->role->current = program;
    ie->role->running = program;
    cypProfile(KOPROFILER_EVENT_PROGRAM_EXIT, program);
    code = g_ieOps.callExit != nullptr ? g_ieOps.callExit(program) : 0;
    cypProfile(KOPROFILER_EVENT_PROGRAM_EXIT_DONE, program);
    ie->role->running = nullptr;
    if (code != 0 || afterRun) break;
  }
  return code;
}

void body(void* argument) {
  auto* ie = static_cast<IeRecord*>(argument);
  for (;;) {
    if (RtkAcquireSemaphore(ie->goSem, RTK_WAIT_FOREVER) != 0) continue;
    TcRecord* tc = ie->tc;
    profile(ie, KOPROFILER_STEP_BEGIN);
    // Decided once per request, so that the input and output halves agree even if the class starts
    // while the programs run.
    bool copies = classCopies(ie);
    if (!copies) {
      call(tc->cbInput);
      profile(ie, KOPROFILER_STEP_INPUT_DONE);
    }
    int32_t code = isInit(ie) ? runInit(ie) : runExit(ie);
    profile(ie, KOPROFILER_STEP_PROGRAMS_DONE);
    if (copies) {
      // The output phase is awaited even when the class does the copies, so the request finishes
      // with that phase and uses up its release.
      RtkAcquireSemaphore(ie->outputSem, RTK_WAIT_FOREVER);
    } else {
      tc->inOutput = 1;
      RtkAcquireSemaphore(ie->outputSem, RTK_WAIT_FOREVER);
      call(tc->cbOutput);
      profile(ie, KOPROFILER_STEP_OUTPUT_DONE);
      tc->inOutput = 0;
    }
    // Stored before doneSem wakes the caller, who copies it.
    ie->result = code;
    RtkReleaseSemaphore(ie->doneSem);
  }
}

// Notifications go first because their callbacks release the semaphores, then the task that waits
// on them, then the semaphores. The checks allow a partly built record, and zeroing it lets a
// later ieAttach start afresh.
void clear(IeRecord* ie) {
  if (ie->inNotification != nullptr) siosUnsubscribeNotification(ie->inNotification);
  if (ie->exNotification != nullptr) siosUnsubscribeNotification(ie->exNotification);
  if (ie->ieTask != 0) {
    RtkSuspendTask(ie->ieTask);
    RtkDeleteTask(ie->ieTask);
  }
  for (RtkIdent sem : {ie->exclusiveSem, ie->goSem, ie->outputSem, ie->doneSem})
    if (sem != 0) RtkDeleteSemaphore(sem);
  *ie = IeRecord{};
}

// Both notifications share callbacks and record. The period of one tick is a starting value;
// applyTiming sets the real one for each request.
int32_t subscribe(const char* name, SiosNotification** record) {
  return siosSubscribeNotification(name, 9, onStart, &g_ie, onCheck, &g_ie, onOutput, &g_ie, 1, 0, 0, 0, record);
}

}  // namespace

// Used by ieAttach and again after an abort; the record's stack must be set beforehand.
int32_t ieCreateTask(void) {
  return RtkCreateTask(TCIE_TASK_NAME, TC_INIT_PRIORITY, kBaseStack, g_ie.stack, kTaskFlags, body, &g_ie, &g_ie.ieTask);
}

SiosNotification* ieNotificationOf(const TcInitExitRecord* role) {
  return role == &role->tc->init ? g_ie.inNotification : g_ie.exNotification;
}

extern "C" {

void ieSetProgramOps(const IeProgramOps* ops) { g_ieOps = ops != nullptr ? *ops : IeProgramOps{}; }

RtkIdent ieAttach(void) {
  IeRecord* ie = &g_ie;
  if (ie->ieTask != 0) {
    ie->useCount++;
    return ie->ieTask;
  }
  // Stops at the first failure; the ids not reached stay 0, which clear skips.
  bool ok = RtkCreateSemaphoreEx(nullptr, 1, 1, &ie->exclusiveSem) == 0 &&
            RtkCreateSemaphoreEx(nullptr, 0, 1, &ie->goSem) == 0 &&
            RtkCreateSemaphoreEx(nullptr, 0, 1, &ie->outputSem) == 0 &&
            RtkCreateSemaphoreEx(nullptr, 0, 1, &ie->doneSem) == 0;
  ie->idlePriority = GetObjectPriority(TCIDLE_PRIORITY_NAME, nullptr);
  ie->stack = tcGetInitExitStack();
  ok = ok && ieCreateTask() == 0;
  ok = ok && subscribe(TCIE_INIT_NOTIFICATION, &ie->inNotification) == 0 &&
       subscribe(TCIE_EXIT_NOTIFICATION, &ie->exNotification) == 0;
  if (ok) siosSetStateCallback(ie->inNotification, [](void*, uint32_t) {}, nullptr);
  if (!ok) {
    clear(ie);
    return 0;
  }
  ie->useCount = 1;
  return ie->ieTask;
}

void ieDetach(void) {
  IeRecord* ie = &g_ie;
  // A surplus call is ignored, so the count cannot wrap below 0.
  if (ie->useCount == 0) return;
  if (--ie->useCount == 0) clear(ie);
}

void ieIdleBegin(void) {
  IeRecord* ie = &g_ie;
  // A task without a started request keeps its priority, and lowered then stays as it was.
  if (ie->ieTask == 0 || !ie->started) return;
  RtkSetTaskPriority(ie->ieTask, ie->idlePriority);
  ie->lowered = 1;
}

void ieIdleEnd(void) {
  IeRecord* ie = &g_ie;
  // Nothing is restored unless ieIdleBegin lowered the task.
  if (!ie->lowered) return;
  ie->lowered = 0;
  // The init priority also for an exit request, which otherwise runs at 100.
  if (ie->ieTask != 0) RtkSetTaskPriority(ie->ieTask, TC_INIT_PRIORITY);
}

}  // extern "C"
