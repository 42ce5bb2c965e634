// The cycle of a cyclic task class: the scheduler flags the class in its
// notification's start, releases it in tcSyncRelease and waits on the
// class's "KoSynSem#<n>" until the cyclic task has run the whole cycle.
#include <cstdio>

#include "cyclicsystem/cyp.h"
#include "cyclicsystem/cyp_profile.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/tc_state.h"
#include "cyclicsystem/tce.h"
#include "exception/exc.h"
#include "kernel/rtk_lock.h"

TcSyncEntry g_tcSync[kTcSyncEntries];

// Made by the creator before the cyclic task first runs, so that a class
// is releasable as soon as tcCreateCyclic returns; a class whose
// semaphore cannot be made is never released.
void tcSyncAttach(TcRecord* tc) {
  if (tc->number >= kTcSyncEntries) return;
  TcSyncEntry& entry = g_tcSync[tc->number];
  char name[16];
  std::snprintf(name, sizeof name, "KoSynSem#%i", static_cast<int>(tc->number));
  if (RtkCreateSemaphoreEx(name, 0, 1, &entry.sem) != RTK_OK) {
    entry.sem = 0;
    return;
  }
  entry.flag.store(0);
  entry.tc.store(tc);
}

namespace {

void call(const TcCallback& cb) {
  if (cb.op) cb.op(cb.arg);
}

// x87: 64-bit precision, round to nearest. A stack fault left by earlier
// code would corrupt every program's floating-point results.
void prepareFpu() {
#if defined(__i386__)
  uint16_t control = 0;
  uint16_t status = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<uint16_t>((control & ~0x0F00u) | 0x0300u);
  __asm__ volatile("fldcw %0" : : "m"(control));
  __asm__ volatile("fnstsw %0" : "=m"(status));
  if (status & 0x0040u) {
    __asm__ volatile("fnclex");
    ExcThrow(16, 25316, 0, "FPU Stackoverflow");
  }
#endif
}

void runPrograms(TcRecord* tc) {
  prepareFpu();
  RtkEnterCriticalSection(tc->chainLock);
  tc->walking = 1;
  for (cypRecord* p = tc->firstProgram; p; p = p->next) {
    if (!cypIsDue(p)) continue;
    tc->currentProgram = p;
    tc->runningProgram = p;
    cypProfile(KOPROFILER_EVENT_PROGRAM_CYCLIC, p);
    cypRun(p);
    tc->runningProgram = nullptr;
    cypProfile(KOPROFILER_EVENT_PROGRAM_CYCLIC_DONE, p);
  }
  tc->walking = 0;
  cypReapPending(tc);
  RtkLeaveCriticalSection(tc->chainLock);
}

void profile(const TcRecord* tc, uint32_t step) { KoProfilerLogEvent(KOPROFILER_EVENT_CYCLE | step, tc->number); }

}  // namespace

void tcCycleEntry(void* argument) {
  auto* tc = static_cast<TcRecord*>(argument);
  TcSyncEntry* sync = tc->number < kTcSyncEntries ? &g_tcSync[tc->number] : nullptr;
  if (sync && sync->tc.load() != tc) sync = nullptr;
  for (;;) {
    RtkAcquireSemaphore(tc->startSem, RTK_WAIT_FOREVER);
    KoProfilerCycleBegin();
    profile(tc, KOPROFILER_STEP_BEGIN);
    tceRaise(tc->events, TCE_CYCLE_BEGIN);
    ++tc->cycleCount;
    tceRaise(tc->events, TCE_CYCLE_COUNTED);
    tc->inInput = 1;
    call(tc->cbInput);
    tc->inInput = 0;
    profile(tc, KOPROFILER_STEP_INPUT_DONE);
    tceRaise(tc->events, TCE_INPUT_DONE);
    if (!tc->programsHeld) runPrograms(tc);
    profile(tc, KOPROFILER_STEP_PROGRAMS_DONE);
    tceRaise(tc->events, TCE_PROGRAMS_DONE);
    tc->inOutput = 1;
    RtkAcquireSemaphore(tc->outputSem, RTK_WAIT_FOREVER);
    profile(tc, KOPROFILER_STEP_OUTPUT_RELEASED);
    call(tc->cbOutput);
    profile(tc, KOPROFILER_STEP_OUTPUT_DONE);
    tc->inOutput = 0;
    tc->cycleActive = 0;
    tceRaise(tc->events, TCE_CYCLE_END);
    KoProfilerCycleEnd();
    if (sync) RtkReleaseSemaphore(sync->sem);
  }
}

uint8_t tcNotifyStart(void* argument) {
  auto* tc = static_cast<TcRecord*>(argument);
  call(tc->cbCycleStart);
  tc->cycleStartUsec = siosGetTimeUsec();
  if (!tc->firstSeen) {
    tc->firstCycleStartUsec = tc->cycleStartUsec;
    tc->firstSeen = 1;
  }
  if (tc->number >= kTcSyncEntries || g_tcSync[tc->number].tc.load() != tc) return 0;
  tc->cycleActive = 1;
  g_tcSync[tc->number].flag.store(1);
  return 1;
}

// The scheduler waits for every cycle, so the previous one has always
// ended by the next check and no output is ever late.
uint8_t tcNotifyCheck(void*) { return 1; }
uint8_t tcNotifyOutput(void*) { return 1; }

extern "C" void tcSyncRelease(void) {
  for (TcSyncEntry& entry : g_tcSync) {
    if (!entry.flag.exchange(0)) continue;
    TcRecord* tc = entry.tc.load();
    if (!tc) continue;
    RtkReleaseSemaphore(tc->startSem);
    RtkReleaseSemaphore(tc->outputSem);
    RtkAcquireSemaphore(entry.sem, RTK_WAIT_FOREVER);
  }
}
