#pragma once
// Functions whose faulting instruction has a known address, so that a
// test can compare the companion's record with it and resume the thread
// behind it. Each leaves its result in eax. The header defines them:
// include it in one file of a program only.
#include <cstdint>

extern "C" {
// Reads the 32-bit word at `address`; the load is 2 bytes long.
uint32_t dbgFaultRead(uint32_t address);
extern const char dbgFaultReadInsn[];
// Divides 7 by `divisor`; the divide is 2 bytes long.
uint32_t dbgFaultDivide(uint32_t divisor);
extern const char dbgFaultDivideInsn[];
// Loads 5 into eax, then executes int3.
uint32_t dbgFaultBreak();
extern const char dbgFaultBreakInsn[];
}

asm(R"(
  .text
  .globl dbgFaultRead, dbgFaultReadInsn, dbgFaultDivide, dbgFaultDivideInsn, dbgFaultBreak, dbgFaultBreakInsn
  .type dbgFaultRead, @function
dbgFaultRead:
  movl 4(%esp), %eax
dbgFaultReadInsn:
  movl (%eax), %eax
  ret
  .type dbgFaultDivide, @function
dbgFaultDivide:
  movl 4(%esp), %ecx
  xorl %edx, %edx
  movl $7, %eax
dbgFaultDivideInsn:
  divl %ecx
  ret
  .type dbgFaultBreak, @function
dbgFaultBreak:
  movl $5, %eax
dbgFaultBreakInsn:
  int3
  ret
)");
