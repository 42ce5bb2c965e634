// The exception task class "TCEXC": the exception layer's trigger hands a
// number to its task, which runs the program registered for it.
#include "cyclicsystem/cyp_profile.h"
#include "cyclicsystem/tcie_int.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kResetFirst = 131;
constexpr uint32_t kResetLast = 135;
constexpr uint32_t kViolationFirst = 151;
constexpr uint32_t kViolationLast = 158;
// The program for every class's cycle-time violation without its own.
constexpr uint32_t kAnyViolation = 145;

void call(const TcCallback& callback) {
  if (callback.op != nullptr) callback.op(callback.arg);
}

void profile(const TcRecord* tc, uint32_t step) {
  KoProfilerLogEvent(KOPROFILER_EVENT_EXCEPTION_CLASS | step, tc->number);
}

}  // namespace

extern "C" {

// Runs the first program in the chain whose orderMinor equals the number. A later duplicate is not
// reached, and 0 means that none matched and the cycle check was left alone.
int tcRunExcProgram(cypRecord* first, uint32_t number) {
  cypRecord* program = first;
  while (program != nullptr && program->orderMinor != number) program = program->next;
  if (program == nullptr) return 0;
  tcCycleCheckSuspend();
  cypProfile(KOPROFILER_EVENT_PROGRAM_CYCLIC, program);
  if (g_ieOps.callCyclic != nullptr) {
    g_ieOps.callCyclic(program);
  } else {
    cypRun(program);
  }
  cypProfile(KOPROFILER_EVENT_PROGRAM_CYCLIC_DONE, program);
  tcCycleCheckResume();
  return 1;
}

// Hands one number to tcExcBody and blocks until it has been dealt with. The lock spans the whole
// exchange, because excChain, excNumber and excHandled hold one request at a time.
int tcExcTrigger(TcRecord* tcexc, uint32_t number) {
  if (tcexc == nullptr) return 0;
  // A reset raised by a running exception program stays with the reset path.
  if (tcexc->excRunning != nullptr && number >= kResetFirst && number <= kResetLast) return 0;
  RtkEnterCriticalSection(tcexc->excLock);
  tcexc->excChain = tcexc->firstProgram;
  tcexc->excNumber = number;
  RtkReleaseSemaphore(tcexc->excRequestSem);
  RtkAcquireSemaphore(tcexc->excDoneSem, RTK_WAIT_FOREVER);
  // Read while the lock is still held; the next trigger would overwrite it.
  int handled = tcexc->excHandled;
  RtkLeaveCriticalSection(tcexc->excLock);
  return handled;
}

void tcExcBody(void* argument) {
  auto* tc = static_cast<TcRecord*>(argument);
  for (;;) {
    if (RtkAcquireSemaphore(tc->excRequestSem, RTK_WAIT_FOREVER) != 0) continue;
    tc->excCurrent = tc->excChain;
    // Holds the head of the chain, not the matching program, so it is already set during cbInput.
    // With an empty chain it stays null.
    tc->excRunning = tc->excChain;
    profile(tc, KOPROFILER_STEP_BEGIN);
    tc->excCount++;
    call(tc->cbCycleStart);
    call(tc->cbInput);
    profile(tc, KOPROFILER_STEP_INPUT_DONE);
    int handled = tcRunExcProgram(tc->excChain, tc->excNumber);
    // Number 153 without a program of its own falls back to 145; number 160 gets no second search
    // and is reported as not handled.
    if (!handled && tc->excNumber >= kViolationFirst && tc->excNumber <= kViolationLast)
      handled = tcRunExcProgram(tc->excChain, kAnyViolation);
    tc->excHandled = static_cast<uint8_t>(handled);
    tc->excRunning = nullptr;
    profile(tc, KOPROFILER_STEP_PROGRAMS_DONE);
    call(tc->cbOutput);
    profile(tc, KOPROFILER_STEP_OUTPUT_DONE);
    // Released last, so the waiting trigger finds excHandled written and the output callback
    // finished.
    RtkReleaseSemaphore(tc->excDoneSem);
  }
}

}  // extern "C"
