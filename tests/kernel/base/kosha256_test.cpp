/*
 * Checks SHA-256 against published digests, against itself when fed in pieces, and against the
 * openssl tool on random data. digestOf runs the one-call form and is the reference for the
 * stepwise Init, Update and Final sequence. Other tests set context fields by hand or pass null to
 * pin down what is refused, where 1 means success and 0 refusal.
 */
#include "kernel/base/kosha256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/test_seed.h"
#include "support/tool_oracle.h"

namespace {

// Lower case with the high half of each byte first, to match both the table and the text that
// openssl prints.
std::string hex(const uint8_t* digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < KOSHA256_DIGEST_SIZE; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string digestOf(const std::string& data) {
  uint8_t digest[KOSHA256_DIGEST_SIZE];
  // EXPECT is used because the ASSERT macros return without a value, which a function returning a
  // string does not allow.
  EXPECT_EQ(1, sha256(data.data(), data.size(), digest));
  return hex(digest);
}

// FIPS 180 example messages.
TEST(Sha256, StandardVectors) {
  const struct {
    std::string in, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.digest, digestOf(c.in)) << c.in.size();
}

TEST(Sha256, StepsGiveTheSameDigestAsOneCall) {
  std::mt19937 rng(testsupport::testSeed(256));
  // 3000 is 46 * 64 + 56. With the end marker and the 8 length bytes the last block would need 65
  // bytes, so padding spills into one more block.
  std::string data(3000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  // Piece sizes around the block size and its padding boundary (55, 56, 64).
  for (size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 129u}) {
    kosha256Context context;
    ASSERT_EQ(1, sha256Init(&context));
    for (size_t at = 0; at < data.size(); at += piece)
      ASSERT_EQ(1, sha256Update(&context, data.data() + at, std::min(piece, data.size() - at)));
    uint8_t digest[KOSHA256_DIGEST_SIZE];
    ASSERT_EQ(1, sha256Final(&context, digest));
    EXPECT_EQ(digestOf(data), hex(digest)) << piece;
    // Final wipes the context.
    const auto* raw = reinterpret_cast<const uint8_t*>(&context);
    // Looks at raw bytes, so any padding between the fields has to be zero as well.
    for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(0, raw[i]) << i;
  }
}

TEST(Sha256, RefusesAContextWithABadFillCount) {
  kosha256Context context;
  uint8_t digest[KOSHA256_DIGEST_SIZE];
  sha256Init(&context);
  context.fill = 65;
  EXPECT_EQ(0, sha256Update(&context, "a", 1));
  EXPECT_EQ(0, sha256Final(&context, digest));
  // 64 is a full block not yet compressed: Update takes it, Final does not.
  sha256Init(&context);
  context.fill = 64;
  EXPECT_EQ(0, sha256Final(&context, digest));
  sha256Init(&context);
  memset(context.block, 'a', 64);
  context.fill = 64;
  // 64 bytes are 512 bits. The count must match the block filled by hand, since it goes into the
  // final padding and so into the digest.
  context.bitCount = 512;
  ASSERT_EQ(1, sha256Update(&context, "a", 1));
  ASSERT_EQ(1, sha256Final(&context, digest));
  EXPECT_EQ(digestOf(std::string(65, 'a')), hex(digest));
}

TEST(Sha256, NullArgumentsAreRefused) {
  uint8_t digest[KOSHA256_DIGEST_SIZE];
  kosha256Context context;
  EXPECT_EQ(0, sha256("a", 1, nullptr));
  EXPECT_EQ(0, sha256(nullptr, 1, digest));
  // A null pointer is accepted when the length is 0, as nothing is read.
  EXPECT_EQ(1, sha256(nullptr, 0, digest));
  EXPECT_EQ(0, sha256Init(nullptr));
  sha256Init(&context);
  EXPECT_EQ(0, sha256Update(&context, nullptr, 1));
  EXPECT_EQ(0, sha256Final(&context, nullptr));
}

TEST(Sha256, MatchesOpensslOnRandomData) {
  std::mt19937 rng(testsupport::testSeed(180));
  // 55 bytes are the most that fit in one block with their padding, and 119 is the same case one
  // block later.
  for (size_t length : {1u, 55u, 56u, 64u, 119u, 1000u, 65537u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    auto oracle = testsupport::runToolOn("openssl dgst -sha256 -r", data);
    ASSERT_TRUE(oracle) << "openssl did not run";
    // With -r the line begins with the digest, so its first 64 characters are the hex digits.
    EXPECT_EQ(oracle->substr(0, 64), digestOf(data)) << length;
  }
}

}  // namespace
