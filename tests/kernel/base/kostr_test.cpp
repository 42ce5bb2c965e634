/*
 * Tests the bounded copy and append, length, case and emptiness helpers for C strings, mostly
 * through tables. Buffers are filled with a marker character first, so that writes beyond the
 * given size and missing terminators become visible. Null arguments appear throughout, because
 * these helpers give them a defined answer.
 */
#include "kernel/base/kostr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr char kFill = '#';

TEST(KoStr, LcpyTable) {
  const struct {
    const char* source;
    size_t size;
    const char* stored;
    size_t result;
  } cases[] = {
      {"0123456789", 4, "012", 10}, {"abc", 4, "abc", 3}, {"abcd", 4, "abc", 4}, {"", 4, "", 0},
      {"abc", 1, "", 3},           {nullptr, 4, "", 0},
  };
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, kFill, sizeof buffer);
    // The result is the full source length even when the copy is cut: "0123456789" with size 4
    // stores "012" and returns 10. A result of size or more therefore means truncation.
    EXPECT_EQ(c.result, kostrlcpy(buffer, c.source, c.size)) << c.source;
    EXPECT_STREQ(c.stored, buffer) << c.source;
    EXPECT_EQ(kFill, buffer[c.size]) << "wrote past size for " << (c.source ? c.source : "(null)");
  }
  // With size 0 there is no room even for a terminator, so nothing may be written.
  char untouched = kFill;
  EXPECT_EQ(3u, kostrlcpy(&untouched, "abc", 0));
  EXPECT_EQ(kFill, untouched);
}

TEST(KoStr, LcatTable) {
  const struct {
    const char* start;
    const char* source;
    size_t size;
    const char* stored;
    size_t result;
  } cases[] = {
      {"ab", "cd", 8, "abcd", 4},   {"ab", "cdefgh", 6, "abcde", 8}, {"abcde", "x", 6, "abcde", 6},
      {"", "xyz", 3, "xy", 3},      {"ab", nullptr, 8, "ab", 2},      {"ab", "", 3, "ab", 2},
  };
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, kFill, sizeof buffer);
    std::strcpy(buffer, c.start);
    // Returns the length the joined string would need: 2 + 6 = 8 for "ab" and "cdefgh", although
    // size 6 leaves room for just 5 characters and the terminator.
    EXPECT_EQ(c.result, kostrlcat(buffer, c.source, c.size)) << c.start;
    EXPECT_STREQ(c.stored, buffer) << c.start;
  }
  // No terminator within size: size plus the source length, nothing changed.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(4u + 3u, kostrlcat(unterminated, "xyz", sizeof unterminated));
  EXPECT_EQ(0, std::memcmp("abcd", unterminated, 4));
}

TEST(KoStr, Nlen) {
  EXPECT_EQ(0u, kostrnlen(nullptr, 10));
  EXPECT_EQ(3u, kostrnlen("abc", 10));
  EXPECT_EQ(2u, kostrnlen("abc", 2));
  EXPECT_EQ(0u, kostrnlen("abc", 0));
}

TEST(KoStr, CaseConversion) {
  // An array and not a pointer to a literal, because the conversion happens in place and returns
  // the same address.
  char text[] = "MiXed 09_Z\xE4";
  EXPECT_EQ(text, kostrToLower(text));
  EXPECT_STREQ("mixed 09_z\xE4", text);  // C mapping: bytes above 0x7F stay
  EXPECT_EQ(text, kostrToUpper(text));
  EXPECT_STREQ("MIXED 09_Z\xE4", text);
  EXPECT_EQ(nullptr, kostrToLower(nullptr));
  EXPECT_EQ(nullptr, kostrToUpper(nullptr));
}

TEST(KoStr, CaseInsensitiveCompareTable) {
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"Hello", "hELLO", 0},
      {"", "", 0},
      {"abc", "abd", 'c' - 'd'},
      {"ABC", "abd", 'c' - 'd'},          // lower-cased difference
      {"abc", "ab", 'c'},                 // b ends: the characters there
      {"ab", "aBC", -'C'},                // a ends: raw character of b
      {"a\xFF", "a\x01", 0xFF - 0x01},    // unsigned bytes
      {"Z", "a", 'z' - 'a'},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, kostrcasecmp(c.a, c.b)) << c.a << " vs " << c.b;
  EXPECT_EQ(0, kostrcasecmp(nullptr, ""));
  // Null sorts like an empty string, before any text; the macro's order means that the result must
  // be below 0.
  EXPECT_GT(0, kostrcasecmp(nullptr, "x"));
}

TEST(KoStr, RefIsEmpty) {
  const char* empty = "";
  const char* text = "x";
  const char* none = nullptr;
  // Takes the address of a string pointer, so null can occur at two levels, and both count as
  // empty.
  EXPECT_TRUE(kostrRefIsEmpty(&empty));
  EXPECT_FALSE(kostrRefIsEmpty(&text));
  EXPECT_TRUE(kostrRefIsEmpty(&none));
  EXPECT_TRUE(kostrRefIsEmpty(nullptr));
}

}  // namespace
