#pragma once
// Building exception records from what the host's tracer reports, and
// applying a runtime's answer to a held thread's registers. Pure
// computation: the caller reads and writes the thread.
#include "exception/exc_pipe_record.h"
#include "host/host_trace.h"

// The exception code the runtime expects for a host fault.
uint32_t dbgExceptionCode(HostTraceFaultKind kind);

// Fills the x86 context from a thread's registers; all zero when `regs` is
// null (the thread could not be read).
void dbgGetThreadContext(const HostTraceRegs* regs, ExcContext* context);

// Fills the whole record for a fault of thread fault.thread in process
// `pid`; `regs` as for dbgGetThreadContext.
void dbgBuildRecord(HostPid pid, const HostTraceFault& fault, const HostTraceRegs* regs,
                    ExceptionPipeRecord* record);

// Copies the parts of `context` its flags name (control: ebp eip eFlags
// esp; integer: edi..eax) into `regs`; the rest of `regs` stays.
void dbgApplyAnswer(const ExcContext& context, HostTraceRegs* regs);
