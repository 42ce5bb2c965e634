#include "host/host_trace.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/signalfd.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "host/host_seqpacket_int.h"

struct HostTracer {
  HostPid pid;
  int childFd;                 // signalfd of SIGCHLD: stops of tracees
  std::set<HostPid> threads;   // traced and alive
  std::map<HostPid, int> held; // stopped at a fault: thread -> its signal
};

namespace {

constexpr unsigned long kOptions = PTRACE_O_TRACECLONE;

enum class ThreadStanding { Gone, Ours, Other };

// The host refuses to trace a thread that is on its way out, and one that
// this tracer traces already because a traced thread made it after the
// listing was read; neither is a failure of the attach.
ThreadStanding standingOf(HostPid pid, long tid) {
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return ThreadStanding::Gone;
  char line[128];
  char state = '?';
  long tracer = 0;
  while (std::fgets(line, sizeof line, f)) {
    std::sscanf(line, "State: %c", &state);
    std::sscanf(line, "TracerPid: %ld", &tracer);
  }
  std::fclose(f);
  if (state == 'Z' || state == 'X' || state == '?') return ThreadStanding::Gone;
  return tracer == getpid() ? ThreadStanding::Ours : ThreadStanding::Other;
}

// Adds every thread listed in /proc that is not traced yet. Threads made
// by a traced thread are traced by the host; those made meanwhile by a
// thread not yet traced show up in the next listing, so listing until
// nothing new appears covers all. 0 or an error number.
int seizeAll(HostTracer* t) {
  std::string dir = "/proc/" + std::to_string(t->pid) + "/task";
  for (bool added = true; added;) {
    added = false;
    DIR* d = opendir(dir.c_str());
    if (!d) return t->threads.empty() ? ESRCH : 0;
    while (dirent* e = readdir(d)) {
      char* end;
      long tid = std::strtol(e->d_name, &end, 10);
      if (*end || tid <= 0 || t->threads.count(tid)) continue;
      if (ptrace(PTRACE_SEIZE, tid, nullptr, reinterpret_cast<void*>(kOptions)) == 0) {
        t->threads.insert(tid);
        added = true;
      } else if (errno != ESRCH) {
        int err = errno;
        ThreadStanding standing = standingOf(t->pid, tid);
        if (standing == ThreadStanding::Ours) {
          t->threads.insert(tid);
          added = true;
        } else if (standing == ThreadStanding::Other) {
          closedir(d);
          return err;
        }
      }
    }
    closedir(d);
  }
  return t->threads.empty() ? ESRCH : 0;
}

bool isFaultSignal(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP;
}

HostTraceFaultKind classify(int sig, int code) {
  switch (sig) {
    case SIGSEGV:
      if (code == SEGV_MAPERR) return HostTraceFaultKind::UnmappedAddress;
      if (code == SEGV_BNDERR) return HostTraceFaultKind::BoundRange;
      if (code == SI_KERNEL) return HostTraceFaultKind::ProtectionFault;
      return HostTraceFaultKind::AccessDenied;
    case SIGBUS:
      return code == BUS_ADRALN ? HostTraceFaultKind::Misaligned : HostTraceFaultKind::BusError;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return HostTraceFaultKind::IntDivide;
        case FPE_INTOVF: return HostTraceFaultKind::IntOverflow;
        case FPE_FLTDIV: return HostTraceFaultKind::FltDivide;
        case FPE_FLTOVF: return HostTraceFaultKind::FltOverflow;
        case FPE_FLTUND: return HostTraceFaultKind::FltUnderflow;
        case FPE_FLTRES: return HostTraceFaultKind::FltInexact;
        case FPE_FLTSUB: return HostTraceFaultKind::FltSubscript;
        default: return HostTraceFaultKind::FltInvalid;
      }
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? HostTraceFaultKind::PrivilegedOpcode
                                                      : HostTraceFaultKind::IllegalOpcode;
    default:  // SIGTRAP: int3 reports SI_KERNEL
      return code == SI_KERNEL || code == TRAP_BRKPT ? HostTraceFaultKind::Breakpoint
                                                     : HostTraceFaultKind::SingleStep;
  }
}

bool isStopSignal(int sig) { return sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

enum class Outcome { Handled, Fault, Ended };

Outcome onStatus(HostTracer* t, HostPid tid, int status, HostTraceFault* fault) {
  if (WIFEXITED(status) || WIFSIGNALED(status)) {
    t->threads.erase(tid);
    t->held.erase(tid);
    // The host reports the leader last, once the whole process is gone.
    return tid == t->pid ? Outcome::Ended : Outcome::Handled;
  }
  if (!WIFSTOPPED(status)) return Outcome::Handled;
  t->threads.insert(tid);  // a new thread may report before its creator
  int sig = WSTOPSIG(status);
  int event = status >> 16;
  if (event == PTRACE_EVENT_CLONE) {
    unsigned long child = 0;
    if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &child) == 0) t->threads.insert(static_cast<HostPid>(child));
    ptrace(PTRACE_CONT, tid, nullptr, nullptr);
    return Outcome::Handled;
  }
  if (event == PTRACE_EVENT_STOP) {
    // A group stop must stay a stop (job control works as untraced);
    // other event stops are a new thread's first stop.
    ptrace(isStopSignal(sig) ? PTRACE_LISTEN : PTRACE_CONT, tid, nullptr, nullptr);
    return Outcome::Handled;
  }
  if (event != 0) {
    ptrace(PTRACE_CONT, tid, nullptr, nullptr);
    return Outcome::Handled;
  }
  siginfo_t info;
  // Only what the processor raised is a fault; the same signal sent by a
  // process (code <= 0) goes through like any other.
  if (isFaultSignal(sig) && ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0 && info.si_code > 0) {
    t->held[tid] = sig;
    fault->thread = tid;
    fault->kind = classify(sig, info.si_code);
    fault->address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.si_addr));
    return Outcome::Fault;
  }
  ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(sig)));
  return Outcome::Handled;
}

// Stops a running tracee so that it can be detached; the signal of a
// signal stop met on the way is handed on with the detach.
void interruptAndDetach(HostPid tid) {
  if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return;
  int status;
  if (waitpid(tid, &status, __WALL) != tid || !WIFSTOPPED(status)) return;
  int sig = (status >> 16) == 0 ? WSTOPSIG(status) : 0;
  ptrace(PTRACE_DETACH, tid, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(sig)));
}

}  // namespace

void hostTraceAllowDescendants() { prctl(PR_SET_PTRACER, static_cast<unsigned long>(getpid()), 0, 0, 0); }

HostTracer* hostTraceAttach(HostPid pid, int* error) {
  if (pid <= 0) {
    *error = ESRCH;
    return nullptr;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  auto* t = new HostTracer{pid, fd, {}, {}};
  if (int err = seizeAll(t)) {
    *error = err;
    hostTraceClose(t);
    return nullptr;
  }
  return t;
}

void hostTraceClose(HostTracer* t) {
  if (!t) return;
  for (auto [tid, sig] : t->held) {
    ptrace(PTRACE_DETACH, tid, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(sig)));
    t->threads.erase(tid);
  }
  for (HostPid tid : t->threads) interruptAndDetach(tid);
  close(t->childFd);
  delete t;
}

HostTraceEvent hostTraceWait(HostTracer* t, HostSeqpacket* channel, HostTraceFault* fault) {
  for (;;) {
    // Child-status signals merge, so every pending status is collected
    // before waiting again.
    for (;;) {
      int status;
      pid_t tid = waitpid(-1, &status, __WALL | WNOHANG);
      if (tid == 0) break;
      if (tid < 0) {
        if (errno == EINTR) continue;
        return errno == ECHILD ? HostTraceEvent::Ended : HostTraceEvent::Failed;
      }
      Outcome o = onStatus(t, tid, status, fault);
      if (o == Outcome::Fault) return HostTraceEvent::Fault;
      if (o == Outcome::Ended) return HostTraceEvent::Ended;
    }
    pollfd p[2] = {{t->childFd, POLLIN, 0}, {channel ? hostSeqpacketFd(channel) : -1, POLLIN, 0}};
    int n = poll(p, channel ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HostTraceEvent::Failed;
    }
    if (p[0].revents) {
      signalfd_siginfo drained[8];
      while (read(t->childFd, drained, sizeof drained) > 0) {
      }
    }
    if (channel && p[1].revents) return HostTraceEvent::ChannelReady;
  }
}

bool hostTraceGetRegs(HostTracer* t, HostPid thread, HostTraceRegs* regs) {
  if (!t->held.count(thread)) return false;
  user_regs_struct r;
  if (ptrace(PTRACE_GETREGS, thread, nullptr, &r) != 0) return false;
  std::memset(regs, 0, sizeof *regs);
  regs->ebx = r.ebx;
  regs->ecx = r.ecx;
  regs->edx = r.edx;
  regs->esi = r.esi;
  regs->edi = r.edi;
  regs->ebp = r.ebp;
  regs->eax = r.eax;
  regs->ds = r.xds & 0xFFFF;
  regs->es = r.xes & 0xFFFF;
  regs->fs = r.xfs & 0xFFFF;
  regs->gs = r.xgs & 0xFFFF;
  regs->eip = r.eip;
  regs->cs = r.xcs & 0xFFFF;
  regs->eflags = r.eflags;
  regs->esp = r.esp;
  regs->ss = r.xss & 0xFFFF;
  regs->haveDebugRegs = true;
  for (int i = 0; i < 8; ++i) {
    if (i == 4 || i == 5) continue;
    errno = 0;
    long v = ptrace(PTRACE_PEEKUSER, thread, reinterpret_cast<void*>(offsetof(user, u_debugreg) + i * sizeof(long)),
                    nullptr);
    if (errno != 0) regs->haveDebugRegs = false;
    regs->dr[i] = static_cast<uint32_t>(v);
  }
  user_fpregs_struct fp;
  static_assert(sizeof fp == sizeof regs->fsave);
  if (ptrace(PTRACE_GETFPREGS, thread, nullptr, &fp) == 0) {
    std::memcpy(regs->fsave, &fp, sizeof fp);
    regs->haveFsave = true;
  }
  user_fpxregs_struct fx;
  static_assert(sizeof fx == sizeof regs->fxsave);
  if (ptrace(PTRACE_GETFPXREGS, thread, nullptr, &fx) == 0) {
    std::memcpy(regs->fxsave, &fx, sizeof fx);
    regs->haveFxsave = true;
  }
  return true;
}

bool hostTraceResume(HostTracer* t, HostPid thread, const HostTraceRegs* regs) {
  if (!t->held.count(thread)) return false;
  user_regs_struct r;
  if (ptrace(PTRACE_GETREGS, thread, nullptr, &r) != 0) return false;
  r.ebx = regs->ebx;
  r.ecx = regs->ecx;
  r.edx = regs->edx;
  r.esi = regs->esi;
  r.edi = regs->edi;
  r.ebp = regs->ebp;
  r.eax = regs->eax;
  r.eip = regs->eip;
  r.eflags = regs->eflags;
  r.esp = regs->esp;
  if (ptrace(PTRACE_SETREGS, thread, nullptr, &r) != 0) return false;
  if (ptrace(PTRACE_CONT, thread, nullptr, nullptr) != 0) return false;
  t->held.erase(thread);
  return true;
}

bool hostTracePassOn(HostTracer* t, HostPid thread) {
  auto it = t->held.find(thread);
  if (it == t->held.end()) return false;
  if (ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(it->second))) != 0)
    return false;
  t->held.erase(it);
  return true;
}
