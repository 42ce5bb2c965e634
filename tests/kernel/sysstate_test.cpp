/*
 * Pins down the byte layout of the system state block and the anchor table through which it is
 * reached. Tests write through the record and read raw bytes, or the reverse, so a field that
 * moves or changes width is noticed. The blocks live for the whole process and are shared between
 * tests, so a test that writes to them puts the start values back afterwards.
 */
#include "kernel/sysstate.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The table hands out the address of a slot and the slot holds the block pointer, hence the extra
// dereference.
uint8_t* stateBlock() { return static_cast<uint8_t*>(*GetRpsAnchorAddress(0)); }

// Works from the highest byte down, so the bytes 5A A5 with width 2 give 0xA55A. Reading bytewise
// also avoids unaligned access, as for the 4-byte field at offset 322.
uint32_t readLe(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Declared first so that a single-process run sees the start state.
TEST(SysState, BlockStartsZeroExceptBootProgress) {
  const uint8_t* block = stateBlock();
  ASSERT_NE(block, nullptr);
  for (uint32_t i = 0; i < sizeof(SysStateBlock); ++i) {
    // Bytes 322 to 325 are the signed `bootProgress`, which starts at -1 and so has all its bits
    // set.
    uint8_t expected = i >= 322 && i < 326 ? 0xFF : 0;
    ASSERT_EQ(block[i], expected) << "offset " << i;
  }
}

TEST(SysState, AnchorTableHoldsTheTwoBlocks) {
  ASSERT_NE(GetRpsAnchorAddress(0), nullptr);
  EXPECT_EQ(GetRpsAnchorAddress(1), GetRpsAnchorAddress(0) + 1) << "consecutive words";
  EXPECT_EQ(*GetRpsAnchorAddress(1), nullptr);
  EXPECT_EQ(*GetRpsAnchorAddress(3), nullptr);
  EXPECT_EQ(*GetRpsAnchorAddress(4), nullptr);
  // Index 5 has no slot, so the returned address itself is null; slots 1, 3 and 4 exist but hold
  // null pointers.
  EXPECT_EQ(GetRpsAnchorAddress(5), nullptr);
  auto* basis = static_cast<uint8_t*>(*GetRpsAnchorAddress(2));
  ASSERT_NE(basis, nullptr);
  EXPECT_NE(static_cast<void*>(basis), *GetRpsAnchorAddress(0));
  std::memset(basis, 0x5A, SYS_BASIS_VW_SIZE);  // all 256 bytes are the block's own
  EXPECT_EQ(basis[255], 0x5A);
  // Zeroed again because the block outlives this test.
  std::memset(basis, 0, SYS_BASIS_VW_SIZE);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(basis) % 4, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stateBlock()) % 4, 0u);
  EXPECT_TRUE(sysGlobalsCheckAlign());
  EXPECT_TRUE(basisVwCheckAlign());
}

// Each field written through the record lands at its byte offset, as code
// modules read it.
TEST(SysState, FieldsSitAtTheirOffsets) {
  auto* state = static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0));
  struct Field {
    const char* name;
    uint32_t offset;
    int width;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*set)(SysStateBlock*, uint32_t);
  } fields[] = {
      {"swVersion", 0, 4, [](SysStateBlock* s, uint32_t v) { s->swVersion = v; }},
      {"tick10msCount", 4, 4, [](SysStateBlock* s, uint32_t v) { s->tick10msCount = v; }},
      {"cpuFamily", 13, 1, [](SysStateBlock* s, uint32_t v) { s->cpuFamily = uint8_t(v); }},
      {"cpuModno", 14, 2, [](SysStateBlock* s, uint32_t v) { s->cpuModno = uint16_t(v); }},
      {"bootMode", 20, 1, [](SysStateBlock* s, uint32_t v) { s->bootMode = uint8_t(v); }},
      {"serviceMode", 21, 1, [](SysStateBlock* s, uint32_t v) { s->serviceMode = uint8_t(v); }},
      {"runReached", 68, 1, [](SysStateBlock* s, uint32_t v) { s->runReached = uint8_t(v); }},
      {"ethIf103", 69, 1, [](SysStateBlock* s, uint32_t v) { s->ethIf103 = uint8_t(v); }},
      {"bootPhase", 70, 2, [](SysStateBlock* s, uint32_t v) { s->bootPhase = uint16_t(v); }},
      {"restartCount", 230, 1, [](SysStateBlock* s, uint32_t v) { s->restartCount = uint8_t(v); }},
      {"bootProgress", 322, 4, [](SysStateBlock* s, uint32_t v) { s->bootProgress = int32_t(v); }},
  };
  const uint8_t* bytes = stateBlock();
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    // The wider patterns have a different value in each byte, so swapped bytes or a wrong width
    // cannot pass unnoticed.
    uint32_t value = f.width == 4 ? 0x89ABCDEFu : f.width == 2 ? 0xA55Au : 0xC3u;
    uint8_t before[sizeof(SysStateBlock)];
    std::memcpy(before, bytes, sizeof before);
    f.set(state, value);
    EXPECT_EQ(readLe(bytes + f.offset, f.width), value);
    // Bytes outside the field must keep their old values. For `cpuModno` at offset 14 with width
    // 2, that includes its neighbours 13 and 16.
    for (uint32_t i = 0; i < sizeof before; ++i) {
      if (i < f.offset || i >= f.offset + f.width) {
        ASSERT_EQ(bytes[i], before[i]) << "offset " << i;
      }
    }
    // Restores the start value: all ones for `bootProgress`, zero for the other fields.
    f.set(state, f.offset == 322 ? 0xFFFFFFFFu : 0);
  }
}

TEST(SysState, TickCountIsTheWordAtOffsetFour) {
  uint8_t* block = stateBlock();
  // Lowest byte first, so 78 56 34 12 reads back as 0x12345678.
  const uint8_t ticks[4] = {0x78, 0x56, 0x34, 0x12};
  std::memcpy(block + 4, ticks, 4);
  EXPECT_EQ(spsgloblGetTickCount(), 0x12345678u);
  std::memset(block + 4, 0, 4);
  EXPECT_EQ(spsgloblGetTickCount(), 0u);
}

}  // namespace
