/*
 * Checks a table-driven CRC-32 against standard check values and a bitwise reference. crc32Update
 * inverts neither its start value nor its result, so callers start with 0xFFFFFFFF and invert the
 * answer to get the usual checksum. For the same reason the result of one call can be the start of
 * the next.
 */
#include "kernel/base/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/test_seed.h"

namespace {

// Bit by bit, straight from the definition of a reflected CRC.
uint32_t referenceCrc(uint32_t polynomial, uint32_t crc, const std::vector<uint8_t>& data) {
  for (uint8_t byte : data) {
    // In the reflected form the byte enters at the low end, and the polynomial is xored in
    // whenever a one is shifted out.
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
  }
  return crc;
}

TEST(Crc32, StandardCheckValue) {
  const char digits[] = "123456789";
  EXPECT_EQ(0xCBF43926u, ~crc32Update(crc32GetTable(), 0xFFFFFFFFu, digits, 9));
  // No inversion inside: the empty input leaves the start value alone.
  EXPECT_EQ(0x12345678u, crc32Update(crc32GetTable(), 0x12345678u, digits, 0));
  EXPECT_EQ(crc32GetTable(), crc32GetTable());
}

TEST(Crc32, OtherPolynomialThroughItsOwnTable) {
  uint32_t table[CRC32_TABLE_ENTRIES];
  ASSERT_EQ(table, crc32BuildTable(table, 0x82F63B78u));  // CRC-32C (Castagnoli)
  EXPECT_EQ(0xE3069283u, ~crc32Update(table, 0xFFFFFFFFu, "123456789", 9));
}

TEST(Crc32, MatchesTheBitwiseDefinitionInAnyChunking) {
  std::mt19937 rng(testsupport::testSeed(0xC4C32));
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> data(rng() % 3000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const uint32_t start = round % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    const uint32_t whole = crc32Update(crc32GetTable(), start, data.data(), data.size());
    ASSERT_EQ(referenceCrc(CRC32_POLYNOMIAL_IEEE, start, data), whole) << "round " << round;
    uint32_t chunked = start;
    for (size_t at = 0; at < data.size();) {
      // A draw of 0 makes an empty update that must change nothing; the loop then draws again.
      size_t n = std::min<size_t>(data.size() - at, rng() % 97);
      chunked = crc32Update(crc32GetTable(), chunked, data.data() + at, n);
      at += n;
    }
    ASSERT_EQ(whole, chunked) << "round " << round;
  }
}

}  // namespace
