// What the cycle does with one program: whether it is due, running it,
// and suspension (by request or after its run limit).
#include "configuration/redundancy_hooks.h"
#include "cyclicsystem/cyp_state.h"
#include "kernel/konot.h"
#include "kernel/rtk_lock.h"

namespace {

void notify(cypRecord* r, uint32_t kind) {
  konotInfo info;
  konotInfoInit(&info, kind);
  konotInfoSetCypHandle(&info, r);
  konotSend(&info);
}

bool passiveRedundantCpu() { return rProject() && !rCpuActive(); }

}  // namespace

extern "C" {

uint32_t cypSuspend(cypRecord* r) {
  if (passiveRedundantCpu()) return 2;
  if (!cypActive(r) || r->suspended) return 1;
  r->suspended = 1;
  notify(r, CYP_NOTIFY_SUSPENDED);
  if (rProject()) cypSuspendHook(r);
  return 0;
}

uint32_t cypResume(cypRecord* r) {
  if (passiveRedundantCpu()) return 2;
  if (!cypActive(r) || !r->suspended) return 1;
  r->suspended = 0;
  notify(r, CYP_NOTIFY_RESUMED);
  if (rProject()) cypResumeHook(r->name);
  return 0;
}

int cypIsDue(cypRecord* r) {
  if (r->state != CYP_STATE_RUNNING || r->suspended) return 0;
  if (r->runLimit == 0) return 1;
  if (r->runCount < r->runLimit) {
    ++r->runCount;
    return 1;
  }
  r->runCount = 0;
  cypSuspend(r);
  return 0;
}

void cypRun(cypRecord* r) {
  if (r->traceHook || r->coverageHook) {
    // A hook and its argument are set as a pair under the interrupt lock.
    RtkDisableInterrupts();
    cypCallback hook = r->traceHook ? r->traceHook : r->coverageHook;
    void* arg = r->traceHook ? r->traceArg : r->coverageArg;
    RtkEnableInterrupts();
    if (hook) {
      hook(arg);
      return;
    }
  }
  if (r->callback) r->callback(r->callbackArg);
}

}  // extern "C"
