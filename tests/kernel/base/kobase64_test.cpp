/*
 * Checks base64 in both directions, mostly through the helpers encode and decode. The size
 * argument goes in as the room available and comes out as the bytes produced, or as the room
 * needed when an encode finds too little. The encoder also writes an end zero, which needs room
 * but is not counted in the resulting size. The decoder skips foreign characters but insists on
 * whole groups of four. Random data is finally compared with the host's base64 program.
 */
#include "kernel/base/kobase64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_seed.h"
#include "support/tool_oracle.h"

namespace {

std::string encode(const std::string& data) {
  // Exactly the room needed: four characters for each started group of three bytes, plus the end
  // zero. Four bytes of data take 4 * 2 + 1 = 9.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\xEE');
  size_t size = out.size();
  EXPECT_EQ(1, base64_encode(out.data(), &size, data.data(), data.size()));
  EXPECT_EQ(out.size() - 1, size);
  EXPECT_EQ('\0', out[size]);
  out.resize(size);
  return out;
}

// Decoded bytes, or nothing when decoding failed.
std::optional<std::string> decode(const std::string& text, size_t room = 64) {
  // The filler is not zero, so a byte counted but never written would show in the result.
  std::string out(room, '\xEE');
  size_t size = room;
  if (base64_decode(out.data(), &size, text.data(), text.size()) != 1) return std::nullopt;
  EXPECT_LE(size, room);
  out.resize(size);
  return out;
}

TEST(Base64, EncodesKnownTexts) {
  // The last case splits 0xFB 0xFF into the values 62, 63 and 60, which reaches both '+' and '/'.
  const struct {
    std::string in, out;
  } cases[] = {{"", ""},           {"abc", "YWJj"},     {"\xFF", "/w=="},         {"f", "Zg=="},
               {"fo", "Zm8="},     {"foo", "Zm9v"},     {"foobar", "Zm9vYmFy"},   {"\xFB\xFF", "+/8="}};
  for (const auto& c : cases) EXPECT_EQ(c.out, encode(c.in)) << c.in;
}

TEST(Base64, TooSmallOutputReportsTheNeededSizeAndWritesNothing) {
  const struct {
    size_t length, needed;
  } cases[] = {{0, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 9}, {10, 17}};
  for (auto c : cases) {
    std::string data(c.length, 'x');
    char out[32];
    memset(out, 0x55, sizeof out);
    // One byte too little must fail, and the size reported by that failure must then be enough.
    size_t size = c.needed - 1;
    EXPECT_EQ(0, base64_encode(out, &size, data.data(), data.size()));
    EXPECT_EQ(c.needed, size);
    for (char ch : out) ASSERT_EQ(0x55, ch);
    size = c.needed;
    EXPECT_EQ(1, base64_encode(out, &size, data.data(), data.size()));
  }
}

TEST(Base64, DecodesAndSkipsForeignCharacters) {
  // Padding may only fill the last one or two places of a group, and a group left incomplete at
  // the end of the text is an error.
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"YWJj", "abc"},
      {"YW\nJj", "abc"},
      {" Y W\r\n J j\t", "abc"},
      {"YW==", "a"},
      {"YWI=", "ab"},
      {"YW==YWJj", "aabc"},  // a padded group does not end the text
      {"", ""},
      {"\n\n", ""},  // nothing but skipped characters: no group at all
      {"YW=j", std::nullopt},
      {"Y===", std::nullopt},
      {"====", std::nullopt},
      {"=YWJ", std::nullopt},
      {"YWJ", std::nullopt},
      {"YWJjY", std::nullopt},
      {"YW=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, decode(c.text)) << c.text;
}

TEST(Base64, DecodeStopsAtTheGivenSize) {
  // Two groups need 6 bytes; with 5 the second group is refused whole.
  char out[8];
  memset(out, 0x55, sizeof out);
  size_t size = 5;
  EXPECT_EQ(0, base64_decode(out, &size, "YWJjZGVm", 8));
  // Only bytes past the given size are checked, as the first group may already have been written.
  for (size_t i = 5; i < sizeof out; ++i) EXPECT_EQ(0x55, out[i]) << i;
  EXPECT_EQ(std::optional<std::string>("abcdef"), decode("YWJjZGVm", 6));
  // A padded group needs only the bytes it yields.
  EXPECT_EQ(std::optional<std::string>("abca"), decode("YWJjYQ==", 4));
}

TEST(Base64, DecodeOfTruncatedTextReadsOnlyItsLength) {
  // The text continues in memory; only `length` characters may be read.
  const std::string full = "Zm9vYmFy";
  // Cuts at 0, 4 and 8 leave whole groups and yield 0, 3 and 6 bytes; other cuts split a group and
  // fail.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    auto got = decode(full.substr(0, cut));
    if (cut % 4 == 0)
      EXPECT_EQ(std::optional<std::string>(std::string("foobar").substr(0, cut / 4 * 3)), got) << cut;
    else
      EXPECT_EQ(std::nullopt, got) << cut;
    char out[8];
    size_t size = sizeof out;
    // Unlike the substr copy above, full still holds the characters after the cut, so reading on
    // could turn a failure into a success.
    EXPECT_EQ(cut % 4 == 0, base64_decode(out, &size, full.data(), cut) == 1) << cut;
  }
}

TEST(Base64, NullArgumentsAreErrors) {
  char out[8];
  size_t size = sizeof out;
  EXPECT_EQ(0, base64_encode(out, nullptr, "a", 1));
  EXPECT_EQ(0, base64_encode(out, &size, nullptr, 1));
  EXPECT_EQ(0, base64_decode(out, nullptr, "YWJj", 4));
  EXPECT_EQ(0, base64_decode(nullptr, &size, "YWJj", 4));
  EXPECT_EQ(0, base64_decode(out, &size, nullptr, 4));
}

TEST(Base64, MatchesTheBase64ProgramOnRandomData) {
  std::mt19937 rng(testsupport::testSeed(146));
  // The lengths cover every remainder modulo 3; 57 bytes fill one line of 76 characters exactly
  // and 58 begin a second.
  for (size_t length : {1u, 2u, 3u, 57u, 58u, 1000u, 4099u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    auto oracle = testsupport::runToolOn("base64 -w0", data);
    ASSERT_TRUE(oracle) << "base64 did not run";
    EXPECT_EQ(*oracle, encode(data)) << length;
    // The program's default output breaks lines every 76 characters.
    auto wrapped = testsupport::runToolOn("base64", data);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(std::optional<std::string>(data), decode(*wrapped, length)) << length;
  }
}

}  // namespace
