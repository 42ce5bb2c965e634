/*
 * Translates between the host tracer's view of a fault and the record the runtime reads. On the
 * way out, dbgBuildRecord maps the fault kind to an exception code, works out the address and
 * parameters, and has dbgGetThreadContext copy the registers. On the way back, dbgApplyAnswer
 * copies only the control and integer registers. The context flags tell the reader which groups
 * hold real values, so each group is filled together with its flag.
 */
#include "tools/dbg/dbg_record.h"

#include <cstring>

namespace {

bool isMemoryFault(HostTraceFaultKind kind) {
  return kind == HostTraceFaultKind::UnmappedAddress || kind == HostTraceFaultKind::AccessDenied ||
         kind == HostTraceFaultKind::ProtectionFault || kind == HostTraceFaultKind::BusError;
}

// Tests for every bit of the part: where a part's mask has several bits, one bit shared with
// another part must not count as a match.
bool has(uint32_t flags, uint32_t part) { return (flags & part) == part; }

}  // namespace

uint32_t dbgExceptionCode(HostTraceFaultKind kind) {
  switch (kind) {
    case HostTraceFaultKind::UnmappedAddress:
    case HostTraceFaultKind::AccessDenied:
    case HostTraceFaultKind::ProtectionFault: return kExcCodeAccessViolation;
    case HostTraceFaultKind::BoundRange:
    case HostTraceFaultKind::FltSubscript: return kExcCodeArrayBoundsExceeded;
    case HostTraceFaultKind::Misaligned: return kExcCodeDatatypeMisalignment;
    case HostTraceFaultKind::BusError: return kExcCodeInPageError;
    case HostTraceFaultKind::IntDivide: return kExcCodeIntDivideByZero;
    case HostTraceFaultKind::IntOverflow: return kExcCodeIntOverflow;
    case HostTraceFaultKind::FltDivide: return kExcCodeFltDivideByZero;
    case HostTraceFaultKind::FltOverflow: return kExcCodeFltOverflow;
    case HostTraceFaultKind::FltUnderflow: return kExcCodeFltUnderflow;
    case HostTraceFaultKind::FltInexact: return kExcCodeFltInexactResult;
    case HostTraceFaultKind::FltInvalid: return kExcCodeFltInvalidOperation;
    case HostTraceFaultKind::IllegalOpcode: return kExcCodeIllegalInstruction;
    case HostTraceFaultKind::PrivilegedOpcode: return kExcCodePrivilegedInstruction;
    case HostTraceFaultKind::Breakpoint: return kExcCodeBreakpoint;
    case HostTraceFaultKind::SingleStep: return kExcCodeSingleStep;
  }
  // Reached only for a value outside the cases above; the record then still carries a code.
  return kExcCodeIllegalInstruction;
}

void dbgGetThreadContext(const HostTraceRegs* regs, ExcContext* c) {
  // Zeroed before the null test, so an unreadable thread gives contextFlags 0, which claims no
  // group, and no stale bytes go out over the channel.
  std::memset(c, 0, sizeof *c);
  if (!regs) return;
  c->contextFlags = kExcContextFull;
  c->segGs = regs->gs;
  c->segFs = regs->fs;
  c->segEs = regs->es;
  c->segDs = regs->ds;
  c->edi = regs->edi;
  c->esi = regs->esi;
  c->ebx = regs->ebx;
  c->edx = regs->edx;
  c->ecx = regs->ecx;
  c->eax = regs->eax;
  c->ebp = regs->ebp;
  c->eip = regs->eip;
  c->segCs = regs->cs;
  c->eFlags = regs->eflags;
  c->esp = regs->esp;
  c->segSs = regs->ss;
  // dr4 and dr5 are left out: on x86 they are no registers of their own but aliases of dr6 and
  // dr7.
  if (regs->haveDebugRegs) {
    c->contextFlags |= kExcContextDebugRegisters;
    c->dr0 = regs->dr[0];
    c->dr1 = regs->dr[1];
    c->dr2 = regs->dr[2];
    c->dr3 = regs->dr[3];
    c->dr6 = regs->dr[6];
    c->dr7 = regs->dr[7];
  }
  if (regs->haveFsave) {
    // The FSAVE image is the float save area up to cr0NpxState.
    static_assert(sizeof regs->fsave == offsetof(ExcFloatSave, cr0NpxState));
    c->contextFlags |= kExcContextFloatingPoint;
    std::memcpy(&c->floatSave, regs->fsave, sizeof regs->fsave);
  }
  if (regs->haveFxsave) {
    static_assert(sizeof regs->fxsave == sizeof c->extendedRegisters);
    c->contextFlags |= kExcContextExtendedRegisters;
    std::memcpy(c->extendedRegisters, regs->fxsave, sizeof regs->fxsave);
  }
}

void dbgBuildRecord(HostPid pid, const HostTraceFault& fault, const HostTraceRegs* regs,
                    ExceptionPipeRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->debugEventCode = kExcDebugEventException;
  r->processId = static_cast<uint32_t>(pid);
  r->threadId = static_cast<uint32_t>(fault.thread);
  r->exceptionCode = dbgExceptionCode(fault.kind);
  // For all but memory faults the host's address is the instruction.
  r->exceptionAddress = regs ? regs->eip : (isMemoryFault(fault.kind) ? 0 : fault.address);
  // After a one-byte int3 the processor's eip is already past it: with eip 0x401001 the record
  // names 0x401000. The context keeps the unadjusted eip, so the two differ by one for a
  // breakpoint.
  if (fault.kind == HostTraceFaultKind::Breakpoint && regs) r->exceptionAddress = regs->eip - 1;
  if (isMemoryFault(fault.kind)) {
    // The host does not tell reads from writes: reported as a read. A
    // protection fault has no address, reported as all ones.
    r->numberParameters = 2;
    // The first parameter is the access type, 0 for a read, and the second the data address: an
    // unmapped access to 0x10 gives 0 and 0x10, while exceptionAddress names the instruction when
    // the registers are known.
    r->exceptionInformation[0] = 0;
    r->exceptionInformation[1] = fault.kind == HostTraceFaultKind::ProtectionFault ? 0xFFFFFFFFu : fault.address;
  }
  r->firstChance = 1;
  dbgGetThreadContext(regs, &r->context);
}

// Segment, debug and floating-point registers are sent in the record but not taken back, even when
// the flags name them.
void dbgApplyAnswer(const ExcContext& c, HostTraceRegs* regs) {
  if (has(c.contextFlags, kExcContextControl)) {
    regs->ebp = c.ebp;
    regs->eip = c.eip;
    regs->eflags = c.eFlags;
    regs->esp = c.esp;
  }
  if (has(c.contextFlags, kExcContextInteger)) {
    regs->edi = c.edi;
    regs->esi = c.esi;
    regs->ebx = c.ebx;
    regs->edx = c.edx;
    regs->ecx = c.ecx;
    regs->eax = c.eax;
  }
}
