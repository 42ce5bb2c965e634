#include "kernel/base/koutf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_seed.h"
#include "support/tool_oracle.h"

namespace {

// Independent of the code under test: the textbook encoder.
std::string utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Random characters of all lengths, no terminator and no surrogate.
std::string randomText(std::mt19937& rng, size_t count, uint32_t maxCodePoint) {
  std::string s;
  const uint32_t tops[] = {0x7F, 0x7FF, 0xFFFF, maxCodePoint};
  while (count) {
    uint32_t cp = std::uniform_int_distribution<uint32_t>(1, tops[rng() % 4])(rng);
    if (cp > maxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    s += utf8Of(cp);
    --count;
  }
  return s;
}

// 16-bit units of a koutf8Decode result, as little-endian bytes (the
// host order of this i386 runtime) to compare with iconv's UTF-16LE.
std::optional<std::string> decodeWide(const std::string& text, size_t size) {
  std::vector<char> out(size + 8, '\x55');
  int n = koutf8Decode(text.c_str(), out.data(), size, 1);
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ('\x55', out[i]) << "wrote past the size";
  if (n < 0) return std::nullopt;
  EXPECT_EQ(0, out[n]);
  EXPECT_EQ(0, out[n + 1]);
  return std::string(out.data(), static_cast<size_t>(n));
}

std::optional<std::string> encodeWide(const std::string& utf16le, size_t size) {
  std::string in = utf16le + std::string(2, '\0');
  std::vector<char> out(size + 8, '\x55');
  int n = koutf8Encode(in.data(), out.data(), size, 1);
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ('\x55', out[i]) << "wrote past the size";
  if (n < 0) return std::nullopt;
  EXPECT_EQ(0, out[n]);
  return std::string(out.data(), static_cast<size_t>(n));
}

TEST(Utf8, DecodeMatchesIconvIncludingSurrogatePairs) {
  std::mt19937 rng(testsupport::testSeed(8));
  for (size_t count : {1u, 2u, 17u, 300u}) {
    std::string text = randomText(rng, count, 0x10FFFF);
    auto oracle = testsupport::runToolOn("iconv -f UTF-8 -t UTF-16LE", text);
    ASSERT_TRUE(oracle) << "iconv did not run";
    EXPECT_EQ(oracle, decodeWide(text, oracle->size() + 2)) << count;
    // Exactly the room for the terminator, and one byte less.
    EXPECT_EQ(std::nullopt, decodeWide(text, oracle->size() + 1)) << count;
  }
}

TEST(Utf8, EncodeMatchesIconvForTheBasicPlane) {
  std::mt19937 rng(testsupport::testSeed(16));
  for (size_t count : {1u, 2u, 17u, 300u}) {
    std::string text = randomText(rng, count, 0xFFFF);
    auto utf16 = testsupport::runToolOn("iconv -f UTF-8 -t UTF-16LE", text);
    ASSERT_TRUE(utf16) << "iconv did not run";
    auto oracle = testsupport::runToolOn("iconv -f UTF-16LE -t UTF-8", *utf16);
    ASSERT_TRUE(oracle);
    EXPECT_EQ(oracle, encodeWide(*utf16, oracle->size() + 1)) << count;
    EXPECT_EQ(std::nullopt, encodeWide(*utf16, oracle->size())) << count;
  }
}

TEST(Utf8, SurrogatePairIsEncodedUnitByUnitAndDecodesBack) {
  const std::string pair("\x3D\xD8\x00\xDE", 4);  // U+1F600 as D83D DE00
  auto utf8 = encodeWide(pair, 16);
  EXPECT_EQ(std::optional<std::string>("\xED\xA0\xBD\xED\xB8\x80"), utf8);
  EXPECT_EQ(std::optional<std::string>(pair), decodeWide(*utf8, 16));
}

// The accepted forms beyond standard UTF-8, and the refused ones.
TEST(Utf8, DecodeRuleTable) {
  const struct {
    const char* text;
    std::vector<uint16_t> units;  // empty: -1
  } cases[] = {
      {"\xE0\x80\x80" "A", {0x0000, 'A'}},   // overlong three-byte form of NUL is kept
      {"\xE0\x81\x81", {0x0041}},            // overlong three-byte "A"
      {"\xF0\x80\x81\x81", {0x0041}},        // overlong four-byte "A"
      {"\xED\xA0\x80", {0xD800}},            // encoded surrogate
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},  // U+10FFFF
      {"\xF4\x90\x80\x80", {}},              // above U+10FFFF: no pair holds it
      {"\xC0\x80", {}},                      // overlong two-byte forms are refused
      {"\xC1\xBF", {}},
      {"\x80", {}},
      {"\xBF", {}},
      {"\xF5\x80\x80\x80", {}},
      {"\xFF", {}},
      {"\xC3\x28", {}},  // continuation missing
      {"\xE2\x82\x28", {}},
  };
  for (const auto& c : cases) {
    uint16_t out[8] = {};
    int n = koutf8Decode(c.text, out, sizeof out, 1);
    if (c.units.empty()) {
      EXPECT_EQ(-1, n) << c.text;
      continue;
    }
    ASSERT_EQ(static_cast<int>(2 * c.units.size()), n) << c.text;
    for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(c.units[i], out[i]) << c.text << " " << i;
  }
}

TEST(Utf8, TruncatedSequencesStopAtTheTerminator) {
  // Each text has a valid tail behind its terminator; reading past the
  // terminator would complete the sequence.
  const std::string texts[] = {std::string("\xE2\0\x82\xAC", 4), std::string("\xE2\x82\0\xAC", 4),
                               std::string("\xF0\x9F\0\x98\x80", 5), std::string("\xC3\0\xA4", 3)};
  for (const auto& t : texts) {
    uint16_t out[8];
    // Exactly sized copies, so a sanitizer build sees any read past them.
    std::vector<char> exact(t.begin(), t.end());
    EXPECT_EQ(-1, koutf8Decode(exact.data(), out, sizeof out, 1));
    EXPECT_EQ(-1, koutf8ForEach(exact.data(), nullptr, nullptr));
  }
}

TEST(Utf8, NarrowDecode) {
  char out[16];
  EXPECT_EQ(1, koutf8Decode("\xC3\xA4", out, sizeof out, 0));
  EXPECT_STREQ("\xE4", out);
  EXPECT_EQ(3, koutf8Decode("a\xC3\x9F" "b", out, sizeof out, 0));
  EXPECT_STREQ("a\xDF" "b", out);
  // The 16-bit form must fit even though the narrow result is shorter.
  EXPECT_EQ(-1, koutf8Decode("abcd", out, 9, 0));
  EXPECT_EQ(4, koutf8Decode("abcd", out, 10, 0));
  EXPECT_EQ(0, koutf8Decode("", out, 2, 0));
  EXPECT_EQ(-1, koutf8Decode("", out, 1, 0));
}

TEST(Utf8, NarrowEncodeInPlace) {
  char buffer[2 * 4 + 2] = "\xE4g\xFC" "a";
  EXPECT_EQ(6, koutf8Encode(buffer, buffer, sizeof buffer, 0));
  EXPECT_STREQ("\xC3\xA4g\xC3\xBC" "a", buffer);
  // The widening needs 2 * length + 2 bytes, whatever the result's length.
  char small[2 * 4 + 1] = "abcd";
  EXPECT_EQ(-1, koutf8Encode(small, small, sizeof small, 0));
  char separate[16];
  EXPECT_EQ(4, koutf8Encode("abcd", separate, 10, 0));
  EXPECT_STREQ("abcd", separate);
}

TEST(Utf8, EncodeNeedsRoomForTheTerminator) {
  const uint16_t text[] = {0x20AC, 0};  // three bytes
  char out[8];
  EXPECT_EQ(-1, koutf8Encode(text, out, 3, 1));
  EXPECT_EQ(3, koutf8Encode(text, out, 4, 1));
  EXPECT_STREQ("\xE2\x82\xAC", out);
  EXPECT_EQ(-1, koutf8Encode(text, out, 0, 1));
}

struct Walk {
  std::vector<uint32_t> seen;
  size_t stopAfter = 100;
};

uint8_t collect(uint32_t cp, void* argument) {
  auto* walk = static_cast<Walk*>(argument);
  if (walk->seen.size() == walk->stopAfter) return 0;
  walk->seen.push_back(cp);
  return 1;
}

TEST(Utf8, ForEachVisitsCodePointsAndStops) {
  const char* text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80" "b";
  Walk all;
  EXPECT_EQ(11, koutf8ForEach(text, collect, &all));
  EXPECT_EQ((std::vector<uint32_t>{'a', 0xE4, 0x20AC, 0x1F600, 'b'}), all.seen);
  // Stops at a character: answers that character's byte offset.
  const struct {
    size_t stopAfter;
    int offset;
  } stops[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}};
  for (auto s : stops) {
    Walk w;
    w.stopAfter = s.stopAfter;
    EXPECT_EQ(s.offset, koutf8ForEach(text, collect, &w)) << s.stopAfter;
    EXPECT_EQ(s.stopAfter, w.seen.size());
  }
  // The walk passes code points above U+10FFFF on (only Decode cannot).
  Walk big;
  EXPECT_EQ(4, koutf8ForEach("\xF4\x90\x80\x80", collect, &big));
  EXPECT_EQ(std::vector<uint32_t>{0x110000}, big.seen);
  EXPECT_EQ(-1, koutf8ForEach("ab\xC0\x80", nullptr, nullptr));
  EXPECT_EQ(-1, koutf8ForEach(nullptr, nullptr, nullptr));
}

}  // namespace
