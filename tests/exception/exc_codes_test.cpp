/*
 * Checks by table that an exception code leads to its processor vector and address-fault mark, and
 * that this vector in turn leads to its user action number; an unlisted code must give
 * EXC_VECTOR_UNKNOWN.
 */
#include "exception/exc_codes.h"

#include <gtest/gtest.h>

#include "exception/exc_pipe_record.h"

namespace {

struct Case {
  uint32_t code;
  uint32_t vector;
  uint8_t addressFault;
  uint32_t userAction;
};

TEST(ExcCodes, CodesMapToTheirVectorsAndHandlerNumbers) {
  const Case cases[] = {
      {kExcCodeIntDivideByZero, 0, 0, 5},
      {kExcCodeFltDivideByZero, 0, 0, 5},
      {kExcCodeBreakpoint, 3, 0, 0},
      {kExcCodeSingleStep, 3, 0, 0},
      {kExcCodeAccessViolation, 14, 1, 2},
      {kExcCodeIllegalInstruction, 14, 1, 2},
      {kExcCodeDatatypeMisalignment, 17, 0, 0},
      {kExcCodeIntOverflow, 4, 0, 0},
      {0xC00000FDu, 1, 0, 0},
      {0xC0000092u, 16, 0, 0},
      {0x12345678u, EXC_VECTOR_UNKNOWN, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so the check also fails if the call leaves the mark
    // unwritten for codes without an address fault.
    uint8_t fault = 0xFF;
    EXPECT_EQ(c.vector, excVectorOfCode(c.code, &fault)) << std::hex << c.code;
    EXPECT_EQ(c.addressFault, fault) << std::hex << c.code;
    EXPECT_EQ(c.userAction, excUserActionOfVector(c.vector)) << std::hex << c.code;
  }
}

}  // namespace
