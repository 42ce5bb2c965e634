/*
 * Checks the packing of short names into eight bytes, the unpacking back to text and the validity
 * test for names. A packed name holds its length in the top four bits, followed by six bits per
 * character, so ten characters fill 4 + 60 = 64 bits. The pack and unpack helpers check the status
 * of each call, which lets the tests chain them and compare only bytes or text.
 */
#include "kernel/base/kovlstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_seed.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The buffer starts as 0xEE so that a byte the conversion leaves unwritten shows up in the
// comparison, on success as well as on error.
Bytes pack(const char* text, uint16_t expected = 0) {
  uint8_t out[VLSTR_SIZE];
  memset(out, 0xEE, sizeof out);
  EXPECT_EQ(expected, conv_asc2vlstr(text, out)) << text;
  return Bytes(out, out + VLSTR_SIZE);
}

std::string unpack(const Bytes& packed) {
  char text[VLSTR_MAX_CHARS + 1];
  EXPECT_EQ(0, conv_vlstr2asc(packed.data(), text));
  return text;
}

// "A" is character 10 of the order digits, capitals, small letters, "_", "$": length 0001, then
// 001010, gives the bits 0001 0010 1000 0000, or 12 80.
TEST(Vlstr, PacksKnownNames) {
  const struct {
    const char* text;
    Bytes packed;
  } cases[] = {
      {"A", {0x12, 0x80, 0, 0, 0, 0, 0, 0}},
      {"0", {0x10, 0, 0, 0, 0, 0, 0, 0}},
      {"$", {0x1F, 0xC0, 0, 0, 0, 0, 0, 0}},
      {"_z", {0x2F, 0xBD, 0, 0, 0, 0, 0, 0}},
      {"$$$$$$$$$$", {0xAF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"A B", {0x12, 0x80, 0, 0, 0, 0, 0, 0}},  // packing ends at a space
  };
  for (const auto& c : cases) EXPECT_EQ(c.packed, pack(c.text)) << c.text;
}

TEST(Vlstr, RoundTripsEveryCharacterAndLength) {
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  std::mt19937 rng(testsupport::testSeed(1149));
  for (size_t i = 0; i < alphabet.size(); ++i) EXPECT_EQ(alphabet.substr(i, 1), unpack(pack(alphabet.substr(i, 1).c_str())));
  for (int round = 0; round < 200; ++round) {
    std::string name(1 + rng() % VLSTR_MAX_CHARS, ' ');
    for (char& c : name) c = alphabet[rng() % alphabet.size()];
    Bytes packed = pack(name.c_str());
    EXPECT_EQ(name.size(), static_cast<size_t>(packed[0] >> 4));
    EXPECT_EQ(name, unpack(packed));
  }
}

TEST(Vlstr, LongNamesArePackedAsTheirFirstTen) {
  EXPECT_EQ("ABCDEFGHIJ", unpack(pack("ABCDEFGHIJKL")));
  EXPECT_EQ("ABCDEFGHIJ", unpack(pack("ABCDEFGHIJ-")));  // ignored, not checked
}

TEST(Vlstr, PackingErrors) {
  const struct {
    const char* text;
    uint16_t status;
  } cases[] = {{"", VLSTR_E_NAME}, {" A", VLSTR_E_NAME}, {nullptr, VLSTR_E_NAME},
               {"a-b", VLSTR_E_CHARACTER}, {"\xC3\xA4", VLSTR_E_CHARACTER}, {"x.y", VLSTR_E_CHARACTER}};
  // A refused name leaves eight zero bytes, not the old content of the buffer.
  for (auto c : cases) EXPECT_EQ(Bytes(VLSTR_SIZE, 0), pack(c.text, c.status)) << (c.text ? c.text : "null");
  EXPECT_EQ(VLSTR_E_NAME, conv_asc2vlstr("A", nullptr));
}

TEST(Vlstr, UnpackRefusesMoreThanTenCharacters) {
  char text[VLSTR_MAX_CHARS + 1] = "unchanged";
  // The top four bits are 1011, a length of 11, one more than the bytes can hold; the output text
  // must stay untouched.
  const uint8_t eleven[VLSTR_SIZE] = {0xB0};
  const uint8_t maxFirst[VLSTR_SIZE] = {0xAF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(VLSTR_E_NAME, conv_vlstr2asc(eleven, text));
  EXPECT_STREQ("unchanged", text);
  EXPECT_EQ(0, conv_vlstr2asc(maxFirst, text));
  EXPECT_STREQ("$$$$$$$$$$", text);
  // Length 0 unpacks to an empty text, although packing an empty text is refused.
  const uint8_t empty[VLSTR_SIZE] = {};
  EXPECT_EQ(0, conv_vlstr2asc(empty, text));
  EXPECT_STREQ("", text);
}

TEST(Vlstr, BoundedUnpack) {
  Bytes packed = pack("Module_1");
  // Five bytes take four characters and the terminator, so "Module_1" is cut to "Modu" without an
  // error. A size of 0 has no room even for the terminator and is refused.
  char text[5] = "####";
  EXPECT_EQ(0, conv_vlstr2asc_n(packed.data(), text, sizeof text));
  EXPECT_STREQ("Modu", text);
  EXPECT_EQ(VLSTR_E_NAME, conv_vlstr2asc_n(packed.data(), text, 0));
  const uint8_t bad[VLSTR_SIZE] = {0xC0};
  EXPECT_EQ(VLSTR_E_NAME, conv_vlstr2asc_n(bad, text, sizeof text));
}

// Here an eleventh character makes a name invalid, while packing drops it. One scope prefix may
// precede the name; its characters are not checked, but the part after "::" must hold 1 to 10
// valid characters.
TEST(Vlstr, AsciiNameValidity) {
  const struct {
    const char* text;
    int valid;
  } cases[] = {
      {"A", 1},          {"abc_$09", 1},        {"ABCDEFGHIJ", 1},  {"ABCDEFGHIJK", 0},
      {"ABCDEFGHIJKL", 0}, {"", 0},            {" A", 0},          {"A B", 1},
      {"a-b", 0},        {"scope::Name", 1},     {"sc-pe::Name", 1}, {"scope::", 0},
      {"s::ABCDEFGHIJK", 0}, {"a::b::c", 0},     {nullptr, 0},
  };
  for (auto c : cases) EXPECT_EQ(c.valid, vlstrIsAsciiNameValid(c.text)) << (c.text ? c.text : "null");
}

}  // namespace
