// Checksum-keeping writes into module images and completion of an
// interrupted write step.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "kernel/rtk_object.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_safe_write.h"
#include "support/module_builder.h"
#include "support/test_seed.h"

using testsupport::buildModule;
using testsupport::builderBlockChecksum;
using testsupport::BuiltModule;
using testsupport::ModuleDesc;
using testsupport::readBE32;

namespace {

// The three sections of 20, 1600 and 9 bytes are followed by a table with one big-endian checksum
// word per 508-byte block. The middle section is long enough for writes that cross block borders.
// The last one ends where the table begins, so a write past its end would land in checksum words.
class ModuleWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, moSafeWriteInit());
    ModuleDesc d;
    d.scope = "Plant";
    d.sections = {std::vector<uint8_t>(20, 0x11), std::vector<uint8_t>(1600, 0x22), std::vector<uint8_t>(9, 0x33)};
    m = buildModule(d);
  }
  // The result starts at 7 so that a check which returns 0 without storing an answer shows up as
  // neither 0 nor 1.
  uint8_t ok() {
    uint8_t result = 7;
    EXPECT_EQ(0, MO_chk_checksum(m.bytes.data(), 0, &result));
    return result;
  }
  std::vector<uint32_t> table() {
    std::vector<uint32_t> words;
    for (uint32_t at = m.tableStart; at < m.bytes.size(); at += 4) words.push_back(readBE32(&m.bytes[at]));
    return words;
  }
  BuiltModule m;
};

TEST_F(ModuleWrite, WriteAcrossThreeBlocksKeepsEveryChecksum) {
  const std::vector<uint32_t> before = table();
  ASSERT_EQ(4u, before.size());
  std::vector<uint8_t> data(1100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 31 + 1);
  // Unaligned at both ends, from block 0 into block 2.
  const uint32_t offset = 3;
  ASSERT_EQ(0, MO_write(m.bytes.data(), 1, offset, (uint32_t)data.size(), data.data()));
  const uint32_t at = m.sectionStart[1] + offset;
  ASSERT_EQ(0u, at / 508);
  // Blocks are counted from the image start, not the section start. The end is at least 3 + 1100 =
  // 1103, past 1016 where block 2 begins, and this assert keeps it below 1524 where block 3
  // begins.
  ASSERT_EQ(2u, (at + (uint32_t)data.size()) / 508);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), m.bytes.begin() + at));
  EXPECT_EQ(1, ok());
  const std::vector<uint32_t> after = table();
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(builderBlockChecksum(m.bytes, i), after[i]) << i;
    // Blocks 0 to 2 hold new bytes and need new words; block 3 was not touched, so its word must
    // be the old one.
    EXPECT_EQ(i < 3, after[i] != before[i]) << i;
  }
}

TEST_F(ModuleWrite, RandomSmallWritesStayValid) {
  std::mt19937 rng(testsupport::testSeed(0x6D6F696Du));
  const uint32_t length = m.sectionStart[2] - m.sectionStart[1];
  for (int i = 0; i < 200; ++i) {
    const uint32_t offset = rng() % length;
    // At offset length - 1 the minimum is 1, rng() % 1 is 0 and n becomes 1. Farther from the end
    // n runs from 1 to 9, so it is never zero, fits the buffer and never passes the section end.
    const uint32_t n = 1 + rng() % std::min<uint32_t>(9, length - offset);
    uint8_t bytes[9];
    for (auto& b : bytes) b = (uint8_t)rng();
    ASSERT_EQ(0, MO_write(m.bytes.data(), 1, offset, n, bytes));
    ASSERT_EQ(1, ok()) << "write " << i << " at " << offset << " of " << n;
  }
}

TEST_F(ModuleWrite, RefusedWritesChangeNothing) {
  const std::vector<uint8_t> before = m.bytes;
  const uint8_t data[16] = {1, 2, 3};
  const uint32_t len2 = m.sectionStart[3] - m.sectionStart[2];
  EXPECT_EQ(MO_E_OFFSET, MO_write(m.bytes.data(), 2, len2, 1, data));
  // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, so a test of the sum alone would let this through.
  EXPECT_EQ(MO_E_OFFSET, MO_write(m.bytes.data(), 2, 0xFFFFFFF0u, 16, data));
  // Ending one byte too far: the section ends right before the table.
  EXPECT_EQ(MO_E_END, MO_write(m.bytes.data(), 2, len2 - 10, 11, data));
  // The source holds 16 bytes, so the refusal has to come before the data is read.
  EXPECT_EQ(MO_E_END, MO_write(m.bytes.data(), 1, 0, 0xFFFFFFFFu, data));
  EXPECT_EQ(MO_E_END, MO_write(m.bytes.data(), 1, 0, 4, nullptr));
  EXPECT_EQ(MO_E_SECTION, MO_write(m.bytes.data(), 3, 0, 1, data));
  EXPECT_EQ(before, m.bytes);
  // One byte less from the same start is accepted, as it ends exactly at len2.
  EXPECT_EQ(0, MO_write(m.bytes.data(), 2, len2 - 10, 10, data));
  EXPECT_EQ(1, ok());
  // This comes last because it spoils the image header for every later call.
  m.bytes[0] = 0;
  EXPECT_EQ(MO_E_IMAGE, MO_write(m.bytes.data(), 1, 0, 1, data));
}

TEST_F(ModuleWrite, InterruptedStepIsCompletedFromThePendingRecord) {
  const std::vector<uint8_t> before = m.bytes;
  const uint32_t at = m.sectionStart[1] + 1;
  const uint32_t block = at / 508;
  {
    // The writer's buffer is gone by the time the step is recovered.
    auto bytes = std::make_unique<std::vector<uint8_t>>(6, 0xA5);
    // Recovery takes no arguments, so the record must carry the image address too; m.bytes must
    // not be reallocated before it runs.
    moSafeWritePrepare(m.bytes.data(), m.tableStart, at, *bytes, &m.bytes[m.tableStart + 4 * block]);
  }
  // Stopped after the record: the image still holds its old bytes.
  EXPECT_EQ(before, m.bytes);
  moSafeWriteRecover();
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(0xA5, m.bytes[at + i]);
  EXPECT_EQ(1, ok());
  // A second recovery finds nothing pending.
  std::vector<uint8_t> done = m.bytes;
  moSafeWriteRecover();
  EXPECT_EQ(done, m.bytes);
}

TEST(ModuleWriteNoTable, BytesAreCopiedAndTheTailIsLeftAlone) {
  ASSERT_EQ(0, RtkKernelInit());
  ModuleDesc d;
  d.blockTable = false;
  d.sections = {std::vector<uint8_t>(600, 0x44)};
  BuiltModule m = buildModule(d);
  const std::vector<uint8_t> before = m.bytes;
  const uint8_t data[3] = {9, 8, 7};
  // The entry after the only section marks its end, which is also the image end when there is no
  // table.
  const uint32_t length = m.sectionStart[1] - m.sectionStart[0];
  ASSERT_EQ(0, MO_write(m.bytes.data(), 0, length - 3, 3, data));
  EXPECT_TRUE(std::equal(data, data + 3, m.bytes.end() - 3));
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 3, m.bytes.begin()));
  uint8_t ok = 7;
  EXPECT_EQ(0, MO_chk_checksum(m.bytes.data(), 0, &ok));
  EXPECT_EQ(1, ok);
}

}  // namespace
