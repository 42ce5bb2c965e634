/*
 * Compares the CP1252 to UTF-8 conversion with the iconv tool for assigned bytes and with fixed
 * strings for the unassigned ones. `convert` wraps the call with a buffer that is large enough,
 * while the last test calls the function directly to find the exact size limit.
 */
#include "kernel/base/kocp1252.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tool_oracle.h"

namespace {

bool unassigned(int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

std::string convert(const std::string& text) {
  // One input byte becomes at most three UTF-8 bytes, as 0x80 becomes E2 82 AC, and one more byte
  // holds the terminator.
  std::string out(3 * text.size() + 1, '\0');
  int n = kocp1252ToUtf8(text.c_str(), out.data(), out.size());
  EXPECT_GE(n, 0);
  return out.substr(0, n < 0 ? 0 : static_cast<size_t>(n));
}

TEST(Cp1252, AllAssignedBytesMatchIconv) {
  std::string text;
  // Starts at 1 because the input is passed as a C string, which a zero byte would end.
  for (int b = 1; b < 256; ++b)
    if (!unassigned(b)) text += static_cast<char>(b);
  auto oracle = testsupport::runToolOn("iconv -f CP1252 -t UTF-8", text);
  ASSERT_TRUE(oracle) << "iconv did not run";
  EXPECT_EQ(*oracle, convert(text));
  // Byte by byte too, so a mismatch names its byte.
  for (char c : text) {
    std::string one(1, c);
    EXPECT_EQ(*testsupport::runToolOn("iconv -f CP1252 -t UTF-8", one), convert(one))
        << std::hex << (static_cast<int>(c) & 0xFF);
  }
}

TEST(Cp1252, UnassignedBytesKeepTheirCodePoint) {
  const struct {
    const char *in, *out;
  } cases[] = {{"\x81", "\xC2\x81"}, {"\x8D", "\xC2\x8D"}, {"\x8F", "\xC2\x8F"},
               {"\x90", "\xC2\x90"}, {"\x9D", "\xC2\x9D"}, {"\x80", "\xE2\x82\xAC"}};
  for (auto c : cases) EXPECT_EQ(c.out, convert(c.in)) << c.in;
}

TEST(Cp1252, OutputMustHoldTheTerminator) {
  char out[8];
  memset(out, '#', sizeof out);
  // The text needs 1 + 3 bytes and a terminator, so 4 is one short and 5 just fits. The '#' behind
  // the stated size must survive the refusal.
  EXPECT_EQ(-1, kocp1252ToUtf8("a\x80", out, 4));
  EXPECT_EQ('#', out[4]);
  EXPECT_EQ(4, kocp1252ToUtf8("a\x80", out, 5));
  EXPECT_STREQ("a\xE2\x82\xAC", out);
  EXPECT_EQ(0, kocp1252ToUtf8("", out, 1));
  EXPECT_EQ(-1, kocp1252ToUtf8("", out, 0));
  EXPECT_EQ(-1, kocp1252ToUtf8(nullptr, out, 8));
}

}  // namespace
