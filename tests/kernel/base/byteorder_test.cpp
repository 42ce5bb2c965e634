/*
 * Checks that GET_WORD and GET_LONG turn big-endian bytes in memory into host values, that
 * applying either twice restores the input, and that the plain swaps reverse the byte order.
 */
#include "kernel/base/byteorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ByteOrder, ReadsBigEndianModuleData) {
  const uint8_t bigEndian[6] = {0x2B, 0x97, 0x12, 0x34, 0x56, 0x78};  // a magic word, then a long
  uint16_t word;
  uint32_t value;
  std::memcpy(&word, bigEndian, 2);
  std::memcpy(&value, bigEndian + 2, 4);
  EXPECT_EQ(0x2B97, GET_WORD(word));
  EXPECT_EQ(0x12345678u, GET_LONG(value));
  EXPECT_EQ(word, GET_WORD(GET_WORD(word)));
  EXPECT_EQ(value, GET_LONG(GET_LONG(value)));
  EXPECT_EQ(0x0100, koByteSwap16(0x0001));
  EXPECT_EQ(0xFF000080u, koByteSwap32(0x800000FFu));
}

}  // namespace
