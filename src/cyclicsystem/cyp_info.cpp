// Field access of program records, each validated through the pool.
#include "cyclicsystem/cyp_state.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

// Hooks and the usage count are read by the cyclic task while it runs the
// program, hence the interrupt lock around every change.
int setHook(cypRecord* r, cypCallback cypRecord::*hook, void* cypRecord::*arg, cypCallback fn, void* a) {
  if (!cypActive(r)) return 0;
  RtkInterruptGuard lock;
  // An occupied hook is not replaced: the second caller gets 0 and the first hook stays until it
  // is cleared.
  if (r->*hook) return 0;
  // The argument goes in before the hook, so a hook that can be seen already has its argument;
  // clearHook takes them away in the reverse order.
  r->*arg = a;
  r->*hook = fn;
  return 1;
}

int clearHook(cypRecord* r, cypCallback cypRecord::*hook, void* cypRecord::*arg) {
  if (!cypActive(r)) return 0;
  RtkInterruptGuard lock;
  r->*hook = nullptr;
  r->*arg = nullptr;
  return 1;
}

}  // namespace

extern "C" {

// The result is 0 for an invalid record too, so it does not tell whether the count was raised.
int32_t cypAttach(cypRecord* r) {
  if (!cypValid(r)) return 0;
  RtkInterruptGuard lock;
  ++r->usage;
  return 0;
}

int32_t cypDetach(cypRecord* r) {
  if (!cypValid(r)) return 0;
  RtkInterruptGuard lock;
  // A surplus detach leaves the count at 0 instead of wrapping it to 4294967295, which would keep
  // cypWaitDetached waiting.
  if (r->usage) --r->usage;
  return 0;
}

// Polls about once a millisecond, without a time limit. The record is validated again on each
// pass, so the wait also ends when the record is freed meanwhile.
void cypWaitDetached(cypRecord* r) {
  while (cypValid(r) && __atomic_load_n(&r->usage, __ATOMIC_ACQUIRE) != 0) RtkSleepTaskUsec(1000);
}

// The suspended state is derived, not stored: state 2 with the suspended flag set reads as 144,
// while an installed program with the flag set still reads as 1.
uint8_t cypGetState(cypRecord* r) {
  if (!cypValid(r)) return CYP_STATE_FREE;
  if (r->state == CYP_STATE_RUNNING && r->suspended) return CYP_STATE_SUSPENDED;
  return r->state;
}

// Stores the value as given, without checking the transition; the suspended flag is left alone.
int cypSetState(cypRecord* r, uint8_t state) {
  if (!cypValid(r)) return 0;
  r->state = state;
  return 1;
}

uint8_t cypIsSuspended(cypRecord* r) { return cypValid(r) ? r->suspended : 0; }
uint8_t cypGetTcNo(cypRecord* r) { return cypValid(r) ? r->tcNo : 0; }
uint8_t cypGetInitDescr(cypRecord* r) { return cypValid(r) ? r->initDescr : 0; }
// Returns the minor key of the chain order, as cypInsert stored it; cypGetUserValue returns the
// major key.
uint8_t cypGetFlags(cypRecord* r) { return cypValid(r) ? r->orderMinor : 0; }
uint8_t cypGetUserValue(cypRecord* r) { return cypValid(r) ? r->orderMajor : 0; }

int cypSetInitDescr(cypRecord* r, uint8_t descr) {
  if (!cypActive(r)) return 0;
  r->initDescr = descr;
  return 1;
}

// Only the limit changes; runs already counted in runCount are kept.
int cypSetSubState(cypRecord* r, uint8_t runLimit) {
  if (!cypActive(r)) return 0;
  r->runLimit = runLimit;
  return 1;
}

// Needs an active record: between cypCreateProg and cypEnable this gives null, while
// cypGetModuleHandleAny already gives the module.
void* cypGetModuleHandle(cypRecord* r) { return cypActive(r) ? r->module : nullptr; }
void* cypGetModuleHandleAny(cypRecord* r) { return cypValid(r) ? r->module : nullptr; }
int cypIsDynamic(cypRecord* r) { return cypValid(r) && r->callback != nullptr; }
void* cypGetVolDataBase(cypRecord* r) { return cypValid(r) ? r->volBase : nullptr; }
void* cypGetRemDataBase(cypRecord* r) { return cypValid(r) ? r->remBase : nullptr; }

int cypSetVolDataBase(cypRecord* r, void* base) {
  if (!cypValid(r)) return 0;
  r->volBase = base;
  return 1;
}

int cypSetRemDataBase(cypRecord* r, void* base) {
  if (!cypValid(r)) return 0;
  r->remBase = base;
  return 1;
}

void* cypGetRetainMem(cypRecord* r) { return cypValid(r) ? r->retainMem : nullptr; }

void cypSetRetainMem(cypRecord* r, void* memory) {
  if (cypValid(r)) r->retainMem = memory;
}

int cypSetCoverageHook(cypRecord* r, cypCallback hook, void* argument) {
  return setHook(r, &cypRecord::coverageHook, &cypRecord::coverageArg, hook, argument);
}

int cypSetTraceHook(cypRecord* r, cypCallback hook, void* argument) {
  return setHook(r, &cypRecord::traceHook, &cypRecord::traceArg, hook, argument);
}

int cypClearCoverageHook(cypRecord* r) { return clearHook(r, &cypRecord::coverageHook, &cypRecord::coverageArg); }
int cypClearTraceHook(cypRecord* r) { return clearHook(r, &cypRecord::traceHook, &cypRecord::traceArg); }
int cypHasCoverageHook(cypRecord* r) { return cypActive(r) && r->coverageHook != nullptr; }
int cypHasTraceHook(cypRecord* r) { return cypActive(r) && r->traceHook != nullptr; }

// Only makes the exit part be skipped; the state, the chain and the pool element stay as they are.
int cypMarkRemove(cypRecord* r) {
  if (!cypValid(r)) return 0;
  r->skipExit = 1;
  return 1;
}

int cypSetInstallFlag(cypRecord* r) {
  if (!cypValid(r)) return 0;
  r->skipInit = 1;
  return 1;
}

}  // extern "C"
