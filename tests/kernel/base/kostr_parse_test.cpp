/*
 * Tests the parsers for booleans, hex strings and unsigned 64-bit numbers with tables of input and
 * expected outcome. The first two return 0 on success and 1 on refusal, and the tables also pin
 * down what happens to the output arguments when a text is refused. The number parser has no error
 * result, so its rows check the value and how far it read, and where the base is valid the C
 * library must agree.
 */
#include "kernel/base/kostr_parse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(KoStrParse, BoolTable) {
  const struct {
    const char* text;
    int result;
    uint8_t value;  // 7 = left alone
  } cases[] = {
      {"true", 0, 1},  {"TRUE", 0, 1},  {"TrUe", 0, 1}, {"1", 0, 1},     {"false", 0, 0}, {"FALSE", 0, 0},
      {"0", 0, 0},     {"yes", 1, 7},   {"no", 1, 7},   {"", 1, 7},      {" true", 1, 7}, {"true ", 1, 7},
      {"01", 1, 7},    {"2", 1, 7},     {"truex", 1, 7},
  };
  for (const auto& c : cases) {
    // Preset to a value that no successful parse stores, so a write on refusal would show.
    uint8_t value = 7;
    EXPECT_EQ(c.result, kostrParseBool(c.text, &value)) << '"' << c.text << '"';
    EXPECT_EQ(c.value, value) << '"' << c.text << '"';
  }
  uint8_t value = 7;
  EXPECT_EQ(1, kostrParseBool(nullptr, &value));
  EXPECT_EQ(1, kostrParseBool("true", nullptr));
}

TEST(KoStrParse, HexToBytesTable) {
  const struct {
    const char* text;
    uint32_t room;
    int result;
    uint32_t count;  // afterwards (room when refused)
    const char* bytes;
  } cases[] = {
      {"00ff7Fa0", 4, 0, 4, "\x00\xff\x7f\xa0"},
      {"0A0b", 8, 0, 2, "\x0a\x0b"},
      {"", 4, 0, 0, ""},
      {"abcde", 8, 1, 8, ""},     // odd length
      {"abcdef", 2, 1, 2, ""},    // too little room
      {"1G", 1, 0, 1, "\x01"},    // leading digit only
      {"G1", 1, 0, 1, "\x00"},    // no leading digit
      {"  ", 1, 0, 1, "\x00"},
  };
  for (const auto& c : cases) {
    uint8_t bytes[8];
    std::memset(bytes, 0xEE, sizeof bytes);
    // Goes in as the room in bytes and comes back as the number written, or unchanged on refusal.
    uint32_t count = c.room;
    EXPECT_EQ(c.result, kostrHexToBytes(c.text, bytes, &count)) << c.text;
    EXPECT_EQ(c.count, count) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(0, std::memcmp(c.bytes, bytes, c.count)) << c.text;
    }
    // After success the byte just past the output must be untouched, at index 2 for "0A0b". After
    // refusal the very first byte must be.
    EXPECT_EQ(0xEE, bytes[c.result == 0 ? c.count : 0]) << "wrote too much for " << c.text;
  }
  uint8_t b[2];
  uint32_t n = 2;
  EXPECT_EQ(1, kostrHexToBytes(nullptr, b, &n));
  EXPECT_EQ(1, kostrHexToBytes("00", nullptr, &n));
  EXPECT_EQ(1, kostrHexToBytes("00", b, nullptr));
}

// The value given on overflow, and also what -1 becomes, since negation wraps modulo 2^64.
constexpr uint64_t kAllOnes = UINT64_MAX;

TEST(KoStrParse, StrtoullTable) {
  const struct {
    const char* text;
    int base;
    uint64_t value;
    int consumed;  // characters up to the end pointer
  } cases[] = {
      {"123", 10, 123, 3},
      {"  \t\n42xyz", 10, 42, 6},
      {"+17", 10, 17, 3},
      {"-1", 10, kAllOnes, 2},
      {"-2", 0, kAllOnes - 1, 2},
      {"0x1F", 16, 0x1F, 4},
      {"0X1f", 0, 0x1F, 4},
      {"1f", 16, 0x1F, 2},
      {"0xG", 16, 0, 1},           // prefix without a hex digit: just the 0
      {"0xG", 0, 0, 1},            // base 0 then means 8
      {"0x", 16, 0, 1},
      {"017", 0, 15, 3},
      {"019", 0, 1, 2},            // 9 is no octal digit
      {"0", 0, 0, 1},
      {"99", 0, 99, 2},
      {"101", 2, 5, 3},
      {"12", 2, 1, 1},
      {"zZ", 36, 35 * 36 + 35, 2},
      {"0x10", 10, 0, 1},          // no prefix outside bases 0 and 16
      {"18446744073709551615", 10, kAllOnes, 20},
      {"18446744073709551616", 10, kAllOnes, 20},
      {"123456789012345678901", 10, kAllOnes, 21},
      {"-123456789012345678901", 10, kAllOnes, 22},  // overflow is not negated
      {"0xFFFFFFFFFFFFFFFF", 0, kAllOnes, 18},
      {"0x1FFFFFFFFFFFFFFFF", 0, kAllOnes, 19},
      {"", 10, 0, 0},
      {"   ", 10, 0, 0},
      {"-", 10, 0, 0},
      {"+ 1", 10, 0, 0},
      {"xyz", 10, 0, 0},
      {"12", 1, 0, 0},             // invalid bases
      {"12", 37, 0, 0},
      {"12", -1, 0, 0},
  };
  for (const auto& c : cases) {
    char* end = nullptr;
    errno = 0;
    EXPECT_EQ(c.value, kostrtoull(c.text, &end, c.base)) << '"' << c.text << "\" base " << c.base;
    // When no digits were read the end pointer is the start of the text, even if spaces or a sign
    // came first, so consumed is 0.
    EXPECT_EQ(c.text + c.consumed, end) << '"' << c.text << "\" base " << c.base;
    // Overflow is not reported through errno. This has to be checked before the library call
    // below, which does set errno on overflow.
    EXPECT_EQ(0, errno) << c.text;
    // The standard defines strtoull only for base 0 and bases 2 to 36, so the other rows have no
    // model to compare with.
    if (c.base >= 0 && c.base != 1 && c.base <= 36) {
      // Same answers as the C library, which is the model.
      char* libEnd = nullptr;
      uint64_t lib = std::strtoull(c.text, &libEnd, c.base);
      // Calls again without an end pointer, which must give the same value.
      EXPECT_EQ(lib, kostrtoull(c.text, nullptr, c.base)) << '"' << c.text << '"';
      EXPECT_EQ(libEnd, end) << '"' << c.text << '"';
    }
  }
  EXPECT_EQ(0u, kostrtoull(nullptr, nullptr, 10));
}

}  // namespace
