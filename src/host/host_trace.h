#pragma once
// Tracing another process (the stand-in for attaching a debugger): stop
// its threads at processor faults and breakpoints, read and change their
// i386 registers, and let them go on.
//
// Promises:
// - hostTraceAttach traces every thread of the process, also threads it
//   creates afterwards, without stopping any of them.
// - hostTraceWait reports each fault or breakpoint of a traced thread once,
//   as a Fault stop; the thread then stays stopped until hostTraceResume or
//   hostTracePassOn for it. Every other stop (signals sent to the process,
//   job control, new threads) is handled inside: the signal reaches the
//   thread unchanged.
// - Only the thread that attached may use the tracer (a host rule). The
//   process must stay single-threaded around hostTraceWait, which takes
//   the child-status signal for itself.
// - hostTraceClose lets every thread go; one held at a fault meets its
//   fault again, without a tracer.
#include <cstdint>

#include "host/host_process.h"

struct HostTracer;
struct HostSeqpacket;

// Where the host lets only ancestors trace a process, permits the calling
// process's descendants (its companions) to trace it.
void hostTraceAllowDescendants();

// Null and the host's error number in *error when the process cannot be
// traced (missing, not permitted, already traced).
HostTracer* hostTraceAttach(HostPid pid, int* error);
void hostTraceClose(HostTracer* tracer);

enum class HostTraceFaultKind {
  UnmappedAddress,  // no mapping at the address
  AccessDenied,     // mapping without the needed permission
  ProtectionFault,  // general protection: no address known
  BoundRange,
  Misaligned,
  BusError,
  IntDivide,
  IntOverflow,
  FltDivide,
  FltOverflow,
  FltUnderflow,
  FltInexact,
  FltInvalid,
  FltSubscript,
  IllegalOpcode,
  PrivilegedOpcode,
  Breakpoint,  // int3: eip is behind the int3
  SingleStep,  // trap flag or hardware breakpoint
};

struct HostTraceRegs {
  uint32_t ebx, ecx, edx, esi, edi, ebp, eax;
  uint32_t ds, es, fs, gs;
  uint32_t eip, cs, eflags, esp, ss;
  uint32_t dr[8];       // dr4 and dr5 are not used
  bool haveDebugRegs;
  uint8_t fsave[108];   // i387 FSAVE image
  bool haveFsave;
  uint8_t fxsave[512];  // FXSAVE image
  bool haveFxsave;
};

struct HostTraceFault {
  HostPid thread;
  HostTraceFaultKind kind;
  uint32_t address;  // the faulting address where the host tells one, else 0
};

enum class HostTraceEvent {
  Fault,         // *fault names a thread now held stopped
  ChannelReady,  // the channel passed to hostTraceWait has input
  Ended,         // the traced process has ended
  Failed,
};

// Waits without limit for the next fault, for input on `channel` (may be
// null) or for the end of the process.
HostTraceEvent hostTraceWait(HostTracer* tracer, HostSeqpacket* channel, HostTraceFault* fault);

// Registers of a held thread. False when the thread is not held or its
// registers cannot be read (it may have been killed meanwhile); the float,
// debug and FXSAVE parts are optional (their have* flags).
bool hostTraceGetRegs(HostTracer* tracer, HostPid thread, HostTraceRegs* regs);
// Lets a held thread go on without its fault signal, after setting the
// general registers ebx..eax and eip, eflags, esp from `regs` (segment,
// float and debug parts are left as they are). False when the thread is
// not held or the registers are refused; the thread then stays held.
bool hostTraceResume(HostTracer* tracer, HostPid thread, const HostTraceRegs* regs);
// Lets a held thread go on and receive its fault signal as if untraced.
bool hostTracePassOn(HostTracer* tracer, HostPid thread);
