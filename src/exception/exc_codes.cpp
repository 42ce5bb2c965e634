#include "exception/exc_codes.h"

namespace {

struct CodeEntry {
  uint32_t code;
  uint8_t vector;
  uint8_t addressFault;
};

constexpr CodeEntry kCodes[] = {
    {0xC0000005u, 14, 1},  // access violation
    {0xC000008Cu, 5, 0},   // array bounds exceeded
    {0x80000003u, 3, 0},   // breakpoint
    {0x80000002u, 17, 0},  // data type misalignment
    {0xC000008Du, 14, 1},  // float denormal operand
    {0xC000008Eu, 0, 0},   // float divide by zero
    {0xC000008Fu, 14, 1},  // float inexact result
    {0xC0000090u, 14, 1},  // float invalid operation
    {0xC0000091u, 4, 0},   // float overflow
    {0xC0000092u, 16, 0},  // float stack check
    {0xC0000093u, 14, 1},  // float underflow
    {0xC000001Du, 14, 1},  // illegal instruction
    {0xC0000006u, 14, 1},  // in-page error
    {0xC0000094u, 0, 0},   // integer divide by zero
    {0xC0000095u, 4, 0},   // integer overflow
    {0xC0000026u, 14, 1},  // invalid disposition
    {0xC0000025u, 14, 1},  // noncontinuable exception
    {0xC0000096u, 14, 1},  // privileged instruction
    {0x80000004u, 3, 0},   // single step
    {0xC00000FDu, 1, 0},   // stack overflow
};

}  // namespace

extern "C" uint32_t excVectorOfCode(uint32_t code, uint8_t* addressFault) {
  for (const CodeEntry& entry : kCodes) {
    if (entry.code != code) continue;
    if (addressFault) *addressFault = entry.addressFault;
    return entry.vector;
  }
  if (addressFault) *addressFault = 0;
  return EXC_VECTOR_UNKNOWN;
}

extern "C" uint32_t excUserActionOfVector(uint32_t vector) {
  switch (vector) {
    case 0: return 5;
    case 11: case 13: case 14: case 36: case 44: case 48: return 2;
    default: return 0;
  }
}
