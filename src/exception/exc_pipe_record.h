#pragma once
// Messages on an instance's exception channel, between the debug companion
// `ferrantdbg` (which traces the runtime) and the runtime's exception task.
// Both are plain records in the i386 byte order (little-endian), sent as one
// datagram each; the layouts follow the x86 debugging interface of the host
// the runtime was written for, so that its exception handling reads them
// unchanged.
//
// ExceptionPipeRecord, companion -> runtime, 812 bytes, one per exception:
//
//   offset size  field
//        0    4  debugEventCode     always kExcDebugEventException (1)
//        4    4  processId          the runtime's process id
//        8    4  threadId           the faulting thread (host thread id)
//       12    4  exceptionCode      kExcCode* below
//       16    4  exceptionFlags     0 (continuable)
//       20    4  exceptionRecord    nested record address, always 0 here
//       24    4  exceptionAddress   the faulting instruction
//       28    4  numberParameters   valid entries of exceptionInformation
//       32   60  exceptionInformation  15 x 4; access violation: [0] access
//                                   kind (0 read, 1 write, 8 execute; 0 when
//                                   the host does not tell), [1] the address
//       92    4  firstChance        non-zero: first chance
//       96  716  context            ExcContext, all zero when the thread's
//                                   registers could not be read
//
// ExcContext, the x86 thread context, 716 bytes:
//
//   offset size  field
//        0    4  contextFlags   kExcContext* bits saying which parts hold data
//        4   24  dr0 dr1 dr2 dr3 dr6 dr7
//       28  112  floatSave      ExcFloatSave (i387 FSAVE image + cr0NpxState)
//      140   16  segGs segFs segEs segDs
//      156   24  edi esi ebx edx ecx eax
//      180   24  ebp eip segCs eFlags esp segSs
//      204  512  extendedRegisters  FXSAVE image
//
// ExcFloatSave, 112 bytes:
//
//   offset size  field
//        0   28  controlWord statusWord tagWord errorOffset errorSelector
//                dataOffset dataSelector
//       28   80  registerArea   st(0)..st(7), 10 bytes each
//      108    4  cr0NpxState
//
// The exception code of a record also says where the thread stopped: for
// a breakpoint (int3) exceptionAddress is the int3 itself and context.eip
// the instruction after it, so resuming with the context unchanged goes on
// behind the breakpoint; for faults both name the faulting instruction, so
// resuming unchanged runs it again.
//
// ExceptionPipeAnswer, runtime -> companion, 724 bytes. The faulting thread
// stays stopped after its record was sent, until an answer for it comes
// (or the runtime ends). Only the companion can continue a traced thread,
// so the runtime's "set context, resume" travels back this way:
//
//   offset size  field
//        0    4  threadId   a thread whose record was sent and not answered
//        4    4  action     kExcAnswerResume
//        8  716  context    applied in the parts its contextFlags name:
//                           kExcContextControl (ebp eip eFlags esp) and
//                           kExcContextInteger (edi..eax); segment
//                           selectors, float and debug state are never
//                           changed by an answer
//
// An answer naming no held thread, or with another action, is dropped.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kExcDebugEventException = 1;

inline constexpr uint32_t kExcCodeDatatypeMisalignment = 0x80000002;
inline constexpr uint32_t kExcCodeBreakpoint = 0x80000003;
inline constexpr uint32_t kExcCodeSingleStep = 0x80000004;
inline constexpr uint32_t kExcCodeAccessViolation = 0xC0000005;
inline constexpr uint32_t kExcCodeInPageError = 0xC0000006;
inline constexpr uint32_t kExcCodeIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kExcCodeArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kExcCodeFltDivideByZero = 0xC000008E;
inline constexpr uint32_t kExcCodeFltInexactResult = 0xC000008F;
inline constexpr uint32_t kExcCodeFltInvalidOperation = 0xC0000090;
inline constexpr uint32_t kExcCodeFltOverflow = 0xC0000091;
inline constexpr uint32_t kExcCodeFltUnderflow = 0xC0000093;
inline constexpr uint32_t kExcCodeIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kExcCodeIntOverflow = 0xC0000095;
inline constexpr uint32_t kExcCodePrivilegedInstruction = 0xC0000096;

inline constexpr uint32_t kExcContextI386 = 0x00010000;
inline constexpr uint32_t kExcContextControl = kExcContextI386 | 0x01;
inline constexpr uint32_t kExcContextInteger = kExcContextI386 | 0x02;
inline constexpr uint32_t kExcContextSegments = kExcContextI386 | 0x04;
inline constexpr uint32_t kExcContextFloatingPoint = kExcContextI386 | 0x08;
inline constexpr uint32_t kExcContextDebugRegisters = kExcContextI386 | 0x10;
inline constexpr uint32_t kExcContextExtendedRegisters = kExcContextI386 | 0x20;
// What every record with a readable thread carries (0x10007); the float,
// debug and extended parts are added when the host could read them.
inline constexpr uint32_t kExcContextFull = kExcContextControl | kExcContextInteger | kExcContextSegments;

inline constexpr uint32_t kExcAnswerResume = 1;

struct ExcFloatSave {
  uint32_t controlWord;
  uint32_t statusWord;
  uint32_t tagWord;
  uint32_t errorOffset;
  uint32_t errorSelector;
  uint32_t dataOffset;
  uint32_t dataSelector;
  uint8_t registerArea[80];
  uint32_t cr0NpxState;
};

struct ExcContext {
  uint32_t contextFlags;
  uint32_t dr0, dr1, dr2, dr3, dr6, dr7;
  ExcFloatSave floatSave;
  uint32_t segGs, segFs, segEs, segDs;
  uint32_t edi, esi, ebx, edx, ecx, eax;
  uint32_t ebp, eip, segCs, eFlags, esp, segSs;
  uint8_t extendedRegisters[512];
};

struct ExceptionPipeRecord {
  uint32_t debugEventCode;
  uint32_t processId;
  uint32_t threadId;
  uint32_t exceptionCode;
  uint32_t exceptionFlags;
  uint32_t exceptionRecord;
  uint32_t exceptionAddress;
  uint32_t numberParameters;
  uint32_t exceptionInformation[15];
  uint32_t firstChance;
  ExcContext context;
};

struct ExceptionPipeAnswer {
  uint32_t threadId;
  uint32_t action;
  ExcContext context;
};

static_assert(sizeof(ExcFloatSave) == 112);
static_assert(offsetof(ExcFloatSave, registerArea) == 28);
static_assert(offsetof(ExcFloatSave, cr0NpxState) == 108);

static_assert(sizeof(ExcContext) == 716);
static_assert(offsetof(ExcContext, dr0) == 4);
static_assert(offsetof(ExcContext, dr7) == 24);
static_assert(offsetof(ExcContext, floatSave) == 28);
static_assert(offsetof(ExcContext, segGs) == 140);
static_assert(offsetof(ExcContext, segDs) == 152);
static_assert(offsetof(ExcContext, edi) == 156);
static_assert(offsetof(ExcContext, eax) == 176);
static_assert(offsetof(ExcContext, ebp) == 180);
static_assert(offsetof(ExcContext, eip) == 184);
static_assert(offsetof(ExcContext, segCs) == 188);
static_assert(offsetof(ExcContext, eFlags) == 192);
static_assert(offsetof(ExcContext, esp) == 196);
static_assert(offsetof(ExcContext, segSs) == 200);
static_assert(offsetof(ExcContext, extendedRegisters) == 204);

static_assert(sizeof(ExceptionPipeRecord) == 812);
static_assert(offsetof(ExceptionPipeRecord, processId) == 4);
static_assert(offsetof(ExceptionPipeRecord, threadId) == 8);
static_assert(offsetof(ExceptionPipeRecord, exceptionCode) == 12);
static_assert(offsetof(ExceptionPipeRecord, exceptionFlags) == 16);
static_assert(offsetof(ExceptionPipeRecord, exceptionRecord) == 20);
static_assert(offsetof(ExceptionPipeRecord, exceptionAddress) == 24);
static_assert(offsetof(ExceptionPipeRecord, numberParameters) == 28);
static_assert(offsetof(ExceptionPipeRecord, exceptionInformation) == 32);
static_assert(offsetof(ExceptionPipeRecord, firstChance) == 92);
static_assert(offsetof(ExceptionPipeRecord, context) == 96);

static_assert(sizeof(ExceptionPipeAnswer) == 724);
static_assert(offsetof(ExceptionPipeAnswer, action) == 4);
static_assert(offsetof(ExceptionPipeAnswer, context) == 8);
