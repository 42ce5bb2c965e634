// Mapping of host faults to exception records and of answers back onto
// registers, and the companion's reading of its process id argument.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/dbg/dbg_instance.h"
#include "tools/dbg/dbg_record.h"

namespace {

// The general registers all differ, so a mix-up in the mapping shows. The x87 and SSE areas are
// marked at the offsets the tests read back: fsave[28] is the first register byte behind the
// 28-byte header, and fxsave[0] and fxsave[511] are the two ends of the 512-byte area.
HostTraceRegs sampleRegs() {
  HostTraceRegs r;
  std::memset(&r, 0, sizeof r);
  r.ebx = 1, r.ecx = 2, r.edx = 3, r.esi = 4, r.edi = 5, r.ebp = 6, r.eax = 7;
  r.ds = 0x2B, r.es = 0x2B, r.fs = 0, r.gs = 0x63;
  r.eip = 0x08049000, r.cs = 0x23, r.eflags = 0x246, r.esp = 0xBFFF0000, r.ss = 0x2B;
  r.dr[0] = 0x1000, r.dr[6] = 0xFFFF0FF0, r.dr[7] = 0x400;
  r.haveDebugRegs = true;
  r.fsave[0] = 0x7F, r.fsave[28] = 0xAA;
  r.haveFsave = true;
  r.fxsave[0] = 0x55, r.fxsave[511] = 0x66;
  r.haveFxsave = true;
  return r;
}

TEST(DbgRecord, FaultKindsMapToTheirExceptionCodes) {
  // The codes are written as numbers so that a wrong constant in the header is noticed too. Kinds
  // may share a code: three address faults give 0xC0000005, and BoundRange and FltSubscript both
  // give 0xC000008C.
  struct Case {
    HostTraceFaultKind kind;
    uint32_t code;
  } cases[] = {
      {HostTraceFaultKind::UnmappedAddress, 0xC0000005}, {HostTraceFaultKind::AccessDenied, 0xC0000005},
      {HostTraceFaultKind::ProtectionFault, 0xC0000005}, {HostTraceFaultKind::BoundRange, 0xC000008C},
      {HostTraceFaultKind::Misaligned, 0x80000002},      {HostTraceFaultKind::BusError, 0xC0000006},
      {HostTraceFaultKind::IntDivide, 0xC0000094},       {HostTraceFaultKind::IntOverflow, 0xC0000095},
      {HostTraceFaultKind::FltDivide, 0xC000008E},       {HostTraceFaultKind::FltOverflow, 0xC0000091},
      {HostTraceFaultKind::FltUnderflow, 0xC0000093},    {HostTraceFaultKind::FltInexact, 0xC000008F},
      {HostTraceFaultKind::FltInvalid, 0xC0000090},      {HostTraceFaultKind::FltSubscript, 0xC000008C},
      {HostTraceFaultKind::IllegalOpcode, 0xC000001D},   {HostTraceFaultKind::PrivilegedOpcode, 0xC0000096},
      {HostTraceFaultKind::Breakpoint, 0x80000003},      {HostTraceFaultKind::SingleStep, 0x80000004},
  };
  for (const Case& c : cases) EXPECT_EQ(dbgExceptionCode(c.kind), c.code) << static_cast<int>(c.kind);
}

TEST(DbgRecord, AccessViolationCarriesTheAddressAndTheFullContext) {
  HostTraceRegs regs = sampleRegs();
  ExceptionPipeRecord r;
  dbgBuildRecord(4242, {77, HostTraceFaultKind::UnmappedAddress, 0x10}, &regs, &r);
  EXPECT_EQ(r.debugEventCode, 1u);
  EXPECT_EQ(r.processId, 4242u);
  EXPECT_EQ(r.threadId, 77u);
  EXPECT_EQ(r.exceptionCode, kExcCodeAccessViolation);
  EXPECT_EQ(r.exceptionAddress, regs.eip);
  ASSERT_EQ(r.numberParameters, 2u);
  EXPECT_EQ(r.exceptionInformation[0], 0u);
  EXPECT_EQ(r.exceptionInformation[1], 0x10u);
  EXPECT_NE(r.firstChance, 0u);
  const ExcContext& c = r.context;
  // The i386 bit 0x10000 plus the six part bits 0x01 to 0x20. The upper three parts appear only
  // because sampleRegs() sets all three have flags.
  EXPECT_EQ(c.contextFlags, 0x1003Fu);
  EXPECT_EQ(c.eax, 7u);
  EXPECT_EQ(c.ebx, 1u);
  EXPECT_EQ(c.ecx, 2u);
  EXPECT_EQ(c.edx, 3u);
  EXPECT_EQ(c.esi, 4u);
  EXPECT_EQ(c.edi, 5u);
  EXPECT_EQ(c.ebp, 6u);
  EXPECT_EQ(c.esp, regs.esp);
  EXPECT_EQ(c.eip, regs.eip);
  EXPECT_EQ(c.eFlags, 0x246u);
  EXPECT_EQ(c.segCs, 0x23u);
  EXPECT_EQ(c.segSs, 0x2Bu);
  EXPECT_EQ(c.segGs, 0x63u);
  EXPECT_EQ(c.dr0, 0x1000u);
  EXPECT_EQ(c.dr6, 0xFFFF0FF0u);
  EXPECT_EQ(c.dr7, 0x400u);
  // The first bytes of fsave are 0x7F and zeros, which read as a little-endian word give 0x7F.
  EXPECT_EQ(c.floatSave.controlWord, 0x7Fu);
  EXPECT_EQ(c.floatSave.registerArea[0], 0xAA);
  EXPECT_EQ(c.extendedRegisters[0], 0x55);
  EXPECT_EQ(c.extendedRegisters[511], 0x66);
}

TEST(DbgRecord, BreakpointNamesTheInt3AndKeepsEipBehindIt) {
  HostTraceRegs regs = sampleRegs();
  ExceptionPipeRecord r;
  dbgBuildRecord(1, {2, HostTraceFaultKind::Breakpoint, 0}, &regs, &r);
  EXPECT_EQ(r.exceptionCode, kExcCodeBreakpoint);
  // The stop is one byte behind the int3: with eip 0x08049000 the exception address is 0x08048FFF,
  // while the context keeps 0x08049000.
  EXPECT_EQ(r.exceptionAddress, regs.eip - 1);
  EXPECT_EQ(r.context.eip, regs.eip);
  EXPECT_EQ(r.numberParameters, 0u);
}

TEST(DbgRecord, ProtectionFaultHasNoAddress) {
  HostTraceRegs regs = sampleRegs();
  ExceptionPipeRecord r;
  dbgBuildRecord(1, {2, HostTraceFaultKind::ProtectionFault, 0}, &regs, &r);
  EXPECT_EQ(r.exceptionCode, kExcCodeAccessViolation);
  // The host reports no address for this kind, so the record holds all ones and not the 0 passed
  // in, which would read as a null access.
  EXPECT_EQ(r.exceptionInformation[1], 0xFFFFFFFFu);
}

TEST(DbgRecord, UnreadableThreadGivesAnAllZeroContext) {
  ExceptionPipeRecord r;
  // The filler makes sure that a context left unwritten cannot pass for a zeroed one.
  std::memset(&r, 0xEE, sizeof r);
  // With no registers there is no eip to take, so the exception address comes from the fault
  // itself.
  dbgBuildRecord(1, {2, HostTraceFaultKind::IntDivide, 0x08048123}, nullptr, &r);
  EXPECT_EQ(r.exceptionCode, kExcCodeIntDivideByZero);
  EXPECT_EQ(r.exceptionAddress, 0x08048123u);  // the instruction, as the host tells it
  ExcContext zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&r.context, &zero, sizeof zero), 0);
}

TEST(DbgRecord, PartialRegisterReadsLeaveTheirFlagsClear) {
  HostTraceRegs regs = sampleRegs();
  // Only the have flags are cleared; the sample bytes stay in place. The zeros expected below for
  // dr7 and the extended registers thus show that the flags decide, not the data.
  regs.haveDebugRegs = regs.haveFsave = regs.haveFxsave = false;
  ExcContext c;
  dbgGetThreadContext(&regs, &c);
  EXPECT_EQ(c.contextFlags, kExcContextFull);
  EXPECT_EQ(c.dr7, 0u);
  EXPECT_EQ(c.extendedRegisters[0], 0);
}

TEST(DbgRecord, AnswerAppliesOnlyTheFlaggedParts) {
  ExcContext answer;
  std::memset(&answer, 0, sizeof answer);
  answer.eip = 0x1111, answer.esp = 0x2222, answer.ebp = 0x3333, answer.eFlags = 0x202;
  answer.eax = 0xA, answer.ebx = 0xB, answer.ecx = 0xC, answer.edx = 0xD, answer.esi = 0xE, answer.edi = 0xF;
  // Differs from the sample's cs of 0x23, so a selector copied from the answer would show.
  answer.segCs = 0x99;

  struct Case {
    uint32_t flags;
    bool control, integer;
  } cases[] = {
      {0, false, false},
      {0x01, false, false},  // without the i386 bit the flags name nothing
      {kExcContextControl, true, false},
      {kExcContextInteger, false, true},
      {kExcContextFull, true, true},
  };
  for (const Case& k : cases) {
    answer.contextFlags = k.flags;
    // Fresh registers for each case, so that nothing applied by the previous one remains.
    HostTraceRegs regs = sampleRegs();
    const HostTraceRegs before = regs;
    dbgApplyAnswer(answer, &regs);
    EXPECT_EQ(regs.eip, k.control ? 0x1111u : before.eip) << k.flags;
    EXPECT_EQ(regs.esp, k.control ? 0x2222u : before.esp) << k.flags;
    EXPECT_EQ(regs.ebp, k.control ? 0x3333u : before.ebp) << k.flags;
    EXPECT_EQ(regs.eflags, k.control ? 0x202u : before.eflags) << k.flags;
    EXPECT_EQ(regs.eax, k.integer ? 0xAu : before.eax) << k.flags;
    EXPECT_EQ(regs.edi, k.integer ? 0xFu : before.edi) << k.flags;
    EXPECT_EQ(regs.cs, before.cs) << k.flags;  // selectors never change
  }
}

// 0 stands for a refused text, so "0" itself is refused as well. The prefix sets the base: "0x1F"
// is 31 and "017" is 15. 2147483648 is one more than a signed 32-bit id can hold, and 4294967296
// would wrap to 0 in 32 bits. Signs, leading blanks and trailing characters are refused.
TEST(DbgInstance, ProcessIdTakesAnyBaseAndNothingElse) {
  struct Case {
    const char* text;
    HostPid pid;
  } cases[] = {
      {"1234", 1234}, {"0x1F", 31}, {"017", 15},    {"0", 0},   {"", 0},         {"-5", 0},
      {"+5", 0},      {" 5", 0},    {"12x", 0},     {"0x", 0},  {"4294967296", 0}, {"2147483648", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dbgParseProcessId(c.text), c.pid) << (c.text ? c.text : "(null)");
}

}  // namespace
