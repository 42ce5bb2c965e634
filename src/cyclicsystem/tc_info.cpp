// Queries of task class records, many of them reached by loaded modules.
#include "cyclicsystem/cyp.h"
#include "cyclicsystem/tc_state.h"
#include "kernel/rtk_task.h"

namespace {

// Goes through the name: 3 is looked up as "TC#3" and 9 as "TCEXC". Numbers outside 1 to 9, and
// classes not in the ring, give null.
TcRecord* byNumber(uint32_t number) {
  char name[TC_NAME_MAX];
  return TcNo2Name(number, name, sizeof name) ? TcGetHandle(name) : nullptr;
}

// Task 0 stands for the calling task.
RtkIdent callerOr(RtkIdent task) { return task ? task : RtkGetCurrentTaskIdent(); }

TcRecord* cyclicClassOf(RtkIdent task) {
  // Classes without a cyclic task hold 0 in that field, so a search for task 0 would match one of
  // them.
  if (!task) return nullptr;
  for (TcRecord* r = tcGetFirst(); r; r = tcGetNext(r))
    if (r->cyclicTask == task) return r;
  return nullptr;
}

// The init or exit role the init/exit task plays right now, if `task` is it.
const TcInitExitRecord* activeRole(RtkIdent task) {
  if (!task) return nullptr;
  for (TcRecord* r = tcGetFirst(); r; r = tcGetNext(r)) {
    // Init and exit roles share one task, so the task alone does not identify a role; the one with
    // a running program is the active one.
    if (r->init.task == task && r->init.running) return &r->init;
    if (r->exit.task == task && r->exit.running) return &r->exit;
  }
  return nullptr;
}

// Finds the class by its exception task; 0 is refused for the same reason as in cyclicClassOf.
TcRecord* excClassOf(RtkIdent task) {
  if (!task) return nullptr;
  for (TcRecord* r = tcGetFirst(); r; r = tcGetNext(r))
    if (r->excTask == task) return r;
  return nullptr;
}

}  // namespace

extern "C" {

// Returns 1 without writing anything if the number has no class or the output pointer is null.
uint32_t GetTaskclassCycleTime(uint32_t number, uint32_t* cycleTime) {
  TcRecord* r = byNumber(number);
  if (!r || !cycleTime) return 1;
  *cycleTime = r->cycleTime;
  return 0;
}

// The value delivered is the tolerance on its own, not the cycle time plus tolerance.
uint32_t GetTaskclassMaxCycleTime(uint32_t number, uint32_t* tolerance) {
  TcRecord* r = byNumber(number);
  if (!r || !tolerance) return 1;
  *tolerance = r->tolerance;
  return 0;
}

// For a null record these getters return 0, which a caller cannot tell from a stored 0.
uint32_t TcInfoGetCycleTime(const TcRecord* r) { return r ? r->cycleTime : 0; }
uint32_t TcInfoGetCycleTolerance(const TcRecord* r) { return r ? r->tolerance : 0; }
uint16_t TcInfoGetCyclicPriority(const TcRecord* r) { return r ? r->priority : 0; }
uint32_t TcInfoGetCycleOutputReleaseDisplacement(const TcRecord* r) { return r ? r->outputDisplacement : 0; }

uint32_t TcInfoGetCycleStartTime(const TcRecord* r) {
  // A null record means the class whose cyclic task is calling; from any other task the result is
  // 0.
  if (!r) r = cyclicClassOf(RtkGetCurrentTaskIdent());
  return r ? r->cycleStartUsec : 0;
}

int TcIsCyclicContext(RtkIdent task) { return cyclicClassOf(callerOr(task)) != nullptr; }

int IsCyclicInitUp(void) {
  const TcInitExitRecord* role = activeRole(RtkGetCurrentTaskIdent());
  // The role points into its class record, so comparing addresses tells the init role from the
  // exit role.
  return role && role == &role->tc->init;
}

// Tries the init/exit role first, then the cyclic task, then the exception task. For a cyclic task
// this is currentProgram, which runPrograms leaves set after the program returns; the exception
// program counts only while excRunning is set.
cypRecord* TcGetCurrentProgramIdEx(RtkIdent task) {
  task = callerOr(task);
  if (const TcInitExitRecord* role = activeRole(task)) return role->current;
  if (TcRecord* r = cyclicClassOf(task)) return r->currentProgram;
  if (TcRecord* r = excClassOf(task)) return r->excRunning ? r->excCurrent : nullptr;
  return nullptr;
}

cypRecord* TcGetCurrentProgramId(void) { return TcGetCurrentProgramIdEx(0); }

// The string lies inside the class record and is valid only as long as that record exists.
const char* tcGetTaskName(RtkIdent task) {
  task = callerOr(task);
  if (TcRecord* r = cyclicClassOf(task)) return r->cfgName;
  if (const TcInitExitRecord* role = activeRole(task)) return role->name;
  if (TcRecord* r = excClassOf(task)) return r->excTaskName;
  return nullptr;
}

const char* tcGetName(const TcRecord* r) { return r ? r->name : nullptr; }
uint32_t tcGetNo(const TcRecord* r) { return r ? r->number : 0; }
uint8_t tcGetState(const TcRecord* r) { return r ? r->started : 0; }
uint8_t tcGetStopRequest(const TcRecord* r) { return r ? r->stopped : 0; }
// Uses runningProgram, which is null between programs, unlike the currentProgram behind
// TcGetCurrentProgramIdEx.
cypRecord* tcGetCurrentProgram(const TcRecord* r) { return r ? r->runningProgram : nullptr; }
// Looks at the init role only; a running exit program is not reported.
cypRecord* tcGetInitExitProgram(const TcRecord* r) { return r ? r->init.running : nullptr; }
cypRecord* tcGetFirstProgram(const TcRecord* r) { return r ? r->firstProgram : nullptr; }
uint32_t tcGetProgramCount(const TcRecord* r) { return r ? r->programCount : 0; }
uint32_t tcGetStack(const TcRecord* r) { return r ? r->stack : 0; }
uint32_t tcGetMinimalInputLatency(const TcRecord* r) { return r ? r->minimalInputLatency : 0; }
int tcHasCyclicTask(const TcRecord* r) { return r && r->cyclicTask != 0; }

void tcSetFirstProgram(TcRecord* r, cypRecord* first) {
  if (r) r->firstProgram = first;
}

void tcSetProgramCount(TcRecord* r, uint32_t count) {
  if (r) r->programCount = count;
}

// While the flag is set, tcCycleEntry skips the program walk but still runs the input and output
// callbacks and raises its events.
void tcSysCtrlSetFlag(TcRecord* r) {
  if (r) r->programsHeld = 1;
}

void tcSysCtrlClearFlag(TcRecord* r) {
  if (r) r->programsHeld = 0;
}

// Classes without a cyclic task, such as the exception class, are passed over here and in
// tcSuspendAll.
void tcResumeAll(void) {
  for (TcRecord* r = tcGetFirst(); r; r = tcGetNext(r))
    if (r->cyclicTask) RtkResumeTask(r->cyclicTask);
}

void tcSuspendAll(void) {
  for (TcRecord* r = tcGetFirst(); r; r = tcGetNext(r))
    if (r->cyclicTask) RtkSuspendTask(r->cyclicTask);
}

}  // extern "C"
