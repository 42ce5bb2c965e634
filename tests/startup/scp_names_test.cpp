/*
 * Checks the functions that build and take apart names of the form scope::name, mostly with tables
 * of inputs and expected results. Building writes into a buffer whose length the caller gives, and
 * splitting copies the scope or the name into such a buffer. A null result means refusal, whereas
 * an empty scope is a valid answer. The strip and skip functions take no buffer and are checked on
 * plain strings and on null.
 */
#include <gtest/gtest.h>

#include <string>

#include "startup/module/scp.h"

namespace {

struct BuildCase {
  const char* scope;
  const char* name;
  uint32_t length;
  const char* expected;  // null: refused
};

TEST(ScpNames, BuildTable) {
  const BuildCase cases[] = {
      {"", "abc", 33, "::abc"},
      {"plant", "Motor1", 33, "plant::Motor1"},
      {"a2345678901234567890", "n", 33, "a2345678901234567890::n"},  // 20-character scope
      {"a23456789012345678901", "n", 64, nullptr},                   // 21 characters
      {"ab", "cd", 7, "ab::cd"},                                     // 6 characters fit 7 bytes
      {"ab", "cd", 6, nullptr},                                      // not below the length
      {nullptr, "cd", 33, nullptr},
      {"ab", nullptr, 33, nullptr},
  };
  // The 21-character scope is given 64 bytes, far more than its 24 characters need, so the refusal
  // comes from the scope limit and not from the buffer.
  for (const BuildCase& c : cases) {
    char buffer[64];
    // Filling the buffer first makes a missing terminator show up as trailing x characters in the
    // comparison.
    memset(buffer, 'x', sizeof buffer);
    const char* got = scpBuildFQName(c.scope, c.name, buffer, c.length);
    if (!c.expected) {
      EXPECT_EQ(got, nullptr) << (c.scope ? c.scope : "(null)");
    } else {
      ASSERT_NE(got, nullptr) << c.scope;
      EXPECT_STREQ(got, c.expected);
    }
  }
}

struct SplitCase {
  const char* text;
  const char* scope;  // null: refused
  const char* base;   // null: refused
  bool qualified;
};

TEST(ScpNames, SplitTable) {
  const SplitCase cases[] = {
      {"plant::Motor1", "plant", "Motor1", true},
      {"::abc", "", "abc", true},
      {"abc", "", "abc", false},
      {"plant::", nullptr, nullptr, false},  // the first "::" ends the text
      {"", nullptr, nullptr, false},
      {"a::b:c", "a", "b", true},            // the name ends at the next ":"
      {"a::b::c", "a", "b", true},
  };
  for (const SplitCase& c : cases) {
    // These sizes hold 20 characters of scope and 10 of name, plus the terminator.
    char scope[21], base[11];
    const char* s = scpSplitFQName(c.text, scope, sizeof scope);
    const char* b = scpGetBaseName(c.text, base, sizeof base);
    if (c.scope) {
      ASSERT_NE(s, nullptr) << c.text;
      EXPECT_STREQ(s, c.scope) << c.text;
    } else {
      EXPECT_EQ(s, nullptr) << c.text;
    }
    if (c.base) {
      ASSERT_NE(b, nullptr) << c.text;
      EXPECT_STREQ(b, c.base) << c.text;
    } else {
      EXPECT_EQ(b, nullptr) << c.text;
    }
    // An unqualified name also splits into an empty scope, so only this call tells "abc" from
    // "::abc".
    EXPECT_EQ(scpIsFQName(c.text), c.qualified) << c.text;
  }
}

// Parts are refused, not cut: four bytes hold "abc" with its terminator, while "abcd" would need
// five.
TEST(ScpNames, PartsThatDoNotFitAreRefused) {
  char small[4];
  EXPECT_EQ(scpSplitFQName("abcd::x", small, sizeof small), nullptr);
  EXPECT_STREQ(scpSplitFQName("abc::x", small, sizeof small), "abc");
  EXPECT_EQ(scpGetBaseName("s::abcd", small, sizeof small), nullptr);
  EXPECT_STREQ(scpGetBaseName("s::abc", small, sizeof small), "abc");
}

TEST(ScpNames, StripAndSkip) {
  EXPECT_STREQ(scpStripEmptyScope("::abc"), "abc");
  EXPECT_STREQ(scpStripEmptyScope("s::abc"), "s::abc");
  EXPECT_STREQ(scpSkipScope("s::abc"), "abc");
  EXPECT_STREQ(scpSkipScope("abc"), "abc");
  EXPECT_EQ(scpStripEmptyScope(nullptr), nullptr);
  EXPECT_EQ(scpSkipScope(nullptr), nullptr);
}

}  // namespace
