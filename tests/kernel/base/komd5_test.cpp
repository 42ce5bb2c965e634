/*
 * Checks the MD5 functions against published vectors, a fixed hex string and the openssl tool.
 * `hexOf` runs the full sequence of init, updates, final and hex output, either in one update or
 * in pieces, and both ways must give the same digest. Separate tests cover the wiped context and
 * the size of the hex buffer.
 */
#include "kernel/base/komd5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "support/test_seed.h"
#include "support/tool_oracle.h"

namespace {

std::string hexOf(const std::string& data, size_t piece = 0) {
  komd5Context context;
  md5Init(&context);
  // Zero means all at once; the added 1 keeps the step above zero for empty data. In that case the
  // loop does not run and final follows init directly.
  if (piece == 0) piece = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += piece)
    md5Update(&context, data.data() + at, std::min(piece, data.size() - at));
  uint8_t digest[KOMD5_DIGEST_SIZE];
  md5Final(&context, digest);
  char text[KOMD5_HEX_SIZE];
  EXPECT_EQ(text, md5ToHex(digest, text, sizeof text));
  return text;
}

// The test suite of RFC 1321 (upper case, as md5ToHex writes it).
TEST(Md5, Rfc1321Vectors) {
  const struct {
    const char *in, *digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.digest, hexOf(c.in)) << c.in;
    // Seven does not divide the 64-byte block, so pieces cross its edge: in the 80-character case
    // the tenth piece covers bytes 63 to 69.
    EXPECT_EQ(c.digest, hexOf(c.in, 7)) << c.in;
  }
}

TEST(Md5, FinalWipesTheContext) {
  komd5Context context;
  md5Init(&context);
  md5Update(&context, "secret", 6);
  uint8_t digest[KOMD5_DIGEST_SIZE];
  md5Final(&context, digest);
  // Looks at the context as raw bytes, so buffered input, state and length must all be zero after
  // final.
  const auto* raw = reinterpret_cast<const uint8_t*>(&context);
  for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(0, raw[i]) << i;
}

TEST(Md5, ToHexNeedsRoomForTheTerminator) {
  uint8_t digest[KOMD5_DIGEST_SIZE];
  // Gives 0A, 19, 28 and so on up to EB. The first byte shows that a leading zero digit is
  // written.
  for (int i = 0; i < KOMD5_DIGEST_SIZE; ++i) digest[i] = static_cast<uint8_t>(0x0F * i + 0xA);
  char buffer[40];
  memset(buffer, '#', sizeof buffer);
  // 32 bytes hold the digits but not the terminator, so the call fails and must not write even
  // part of the text.
  EXPECT_EQ(nullptr, md5ToHex(digest, buffer, 32));
  for (char c : buffer) ASSERT_EQ('#', c);
  EXPECT_EQ(buffer, md5ToHex(digest, buffer, 33));
  EXPECT_STREQ("0A192837465564738291A0AFBECDDCEB", buffer);
  EXPECT_EQ('#', buffer[33]);
}

TEST(Md5, MatchesOpensslOnRandomData) {
  std::mt19937 rng(testsupport::testSeed(1321));
  // The lengths sit around the padding limits: 55 bytes plus one marker byte and the 8-byte length
  // fill one block of 64 exactly, while 56 need a second block. 120 is the same case one block
  // later.
  for (size_t length : {1u, 55u, 56u, 64u, 120u, 1000u, 65537u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    auto oracle = testsupport::runToolOn("openssl dgst -md5 -r", data);
    ASSERT_TRUE(oracle) << "openssl did not run";
    // The tool prints the digest before the input's name, in lower case, so the first 32
    // characters are taken and raised to match `md5ToHex`.
    std::string expected = oracle->substr(0, 32);
    std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
    EXPECT_EQ(expected, hexOf(data)) << length;
    // 61 shares no factor with 64, so the piece boundaries move through different positions in the
    // block.
    EXPECT_EQ(expected, hexOf(data, 61)) << length;
  }
}

}  // namespace
