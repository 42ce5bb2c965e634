#include "host/host_fault.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// One active hostFaultRun, on the stack of its thread. The jump buffer
// must live in the frame of the function that called sigsetjmp and is
// still running when the handler jumps: that is hostFaultRun itself.
struct FaultFrame {
  sigjmp_buf resume;
  FaultFrame* outer;
  // Set once sigsetjmp has filled `resume`: a fault or request arriving
  // before that must not jump into an unset buffer.
  volatile sig_atomic_t armed;
};

// Constant-initialised, so the handler's access is a plain thread-pointer
// load (no lazy-initialisation wrapper, async-signal-safe).
thread_local FaultFrame* volatile tlsInnermost = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[std::size(kFaultSignals)];

constexpr size_t kAltStackBytes = 64 * 1024;

// The alternate stack of one thread, released when the thread ends.
struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (!memory) return;
    stack_t off;
    std::memset(&off, 0, sizeof off);
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
thread_local AltStack tlsAltStack;
thread_local bool tlsAltStackChecked = false;

[[noreturn]] void jumpTo(FaultFrame* f) {
  f->armed = 0;
  siglongjmp(f->resume, 1);
}

void onFault(int sig, siginfo_t* info, void*) {
  FaultFrame* f = tlsInnermost;
  if (f && f->armed) jumpTo(f);
  // No frame: hand the signal back to what was there before us. A fault
  // of an instruction repeats on return and then meets that disposition;
  // a signal that was sent does not repeat, so it is sent again.
  for (size_t i = 0; i < std::size(kFaultSignals); ++i)
    if (kFaultSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  if (info->si_code <= 0) raise(sig);
}

void onRecoveryRequest(int, siginfo_t*, void*) {
  FaultFrame* f = tlsInnermost;
  if (f && f->armed) jumpTo(f);
}

bool installHandlers() {
  static const bool installed = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
      if (sigaction(kFaultSignals[i], &sa, &g_previous[i]) != 0) return false;
    sa.sa_sigaction = onRecoveryRequest;
    sa.sa_flags = SA_SIGINFO;
    return sigaction(hostFaultRecoverySignal(), &sa, nullptr) == 0;
  }();
  return installed;
}

// A thread that already has an alternate stack (a sanitizer's, say) keeps
// it; one that cannot get one still recovers every fault but a stack
// overflow.
void ensureAltStack() {
  if (tlsAltStackChecked) return;
  tlsAltStackChecked = true;
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  void* memory = std::malloc(kAltStackBytes);
  if (!memory) return;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = memory;
  ss.ss_size = kAltStackBytes;
  if (sigaltstack(&ss, nullptr) != 0) {
    std::free(memory);
    return;
  }
  tlsAltStack.memory = memory;
}

}  // namespace

int hostFaultRecoverySignal() { return SIGRTMIN + 5; }

bool hostFaultRun(int (*work)(void*), void* argument, int* result) {
  if (!work || !result || !installHandlers()) return false;
  ensureAltStack();
  FaultFrame frame;
  frame.outer = tlsInnermost;
  frame.armed = 0;
  tlsInnermost = &frame;
  if (sigsetjmp(frame.resume, 1) == 0) {
    frame.armed = 1;
    int r = work(argument);
    frame.armed = 0;
    tlsInnermost = frame.outer;
    *result = r;
    return true;
  }
  tlsInnermost = frame.outer;
  return false;
}

bool hostFaultRequestRecovery(HostThreadId thread) {
  if (thread == 0 || !installHandlers()) return false;
  return syscall(SYS_tgkill, getpid(), thread, hostFaultRecoverySignal()) == 0;
}
