/*
 * Checks how module file names are generated and read back, and how version texts are built.
 * VlmMakeFileName and VlmStripPrefix share one process-wide counter: making a name moves it on by
 * one, and reading a name raises it to the number found if that is higher. Tests that expect fixed
 * numbers rely on a fresh counter or set it first by stripping a known name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/er_write.h"
#include "startup/module/mo_version.h"
#include "startup/module/mofi_names.h"

namespace {

std::vector<std::pair<uint32_t, std::string>> gEntries;

// The text may be null, which std::string cannot be built from, so it is stored as empty.
void capture(uint32_t number, uint32_t, uint32_t, uint32_t, const char* text) {
  gEntries.emplace_back(number, text ? text : "");
}

// Each test runs in its own process, so the counter starts at 1 there.
TEST(MofiNames, FirstGeneratedNumberIsTwo) {
  char name[32];
  uint32_t number = 0;
  ASSERT_NE(VlmMakeFileName(255, name, sizeof name, &number), nullptr);
  EXPECT_STREQ(name, "00000002.vl");
  EXPECT_EQ(number, 2u);
  ASSERT_NE(VlmMakeFileName(18, name, sizeof name, &number), nullptr);
  EXPECT_STREQ(name, "L3_00000003.vl");
}

TEST(MofiNames, PrefixByModuleType) {
  const struct {
    uint32_t type;
    const char* prefix;
  } cases[] = {{17, "L4_"}, {18, "L3_"}, {129, ""}, {132, ""}, {255, ""}, {0, "L2_"}, {0x80, "L2_"}, {22, "L2_"}};
  // Reading 0x29 lifts the counter, so the eight cases get 0x2a to 0x31 in order. Types without a
  // rule of their own, such as 0 or 22, fall back to "L2_".
  ASSERT_EQ(VlmStripPrefix("L2_00000029.vl"), 0x29u);
  uint32_t expected = 0x2a;
  for (const auto& c : cases) {
    char name[32], want[32];
    ASSERT_NE(VlmMakeFileName(c.type, name, sizeof name, nullptr), nullptr);
    snprintf(want, sizeof want, "%s%08x.vl", c.prefix, expected++);
    EXPECT_STREQ(name, want) << c.type;
  }
}

TEST(MofiNames, BufferMustHoldTheWholeName) {
  char name[15];
  // "00000002.vl" has 11 characters and needs 12 bytes with the terminator. The next call still
  // yields number 2, so a refusal does not use one up.
  EXPECT_EQ(VlmMakeFileName(255, name, 11, nullptr), nullptr);
  ASSERT_NE(VlmMakeFileName(255, name, 12, nullptr), nullptr);
  EXPECT_STREQ(name, "00000002.vl");
  // A prefixed name would be cut in 12 bytes; the counter is not spent.
  EXPECT_EQ(VlmMakeFileName(17, name, 12, nullptr), nullptr);
  ASSERT_NE(VlmMakeFileName(17, name, 15, nullptr), nullptr);
  EXPECT_STREQ(name, "L4_00000003.vl");
}

TEST(MofiNames, OverrunIsReportedAndNeverWrapsAround) {
  ER_setWriteHook(capture);
  ASSERT_EQ(VlmStripPrefix("fffffffe.vl"), 0xfffffffeu);
  char name[32];
  // The next number would be 0xffffffff, which is not handed out. The second call must fail and
  // report in the same way, which shows that the counter did not move on to 0.
  EXPECT_EQ(VlmMakeFileName(255, name, sizeof name, nullptr), nullptr);
  EXPECT_EQ(VlmMakeFileName(255, name, sizeof name, nullptr), nullptr);
  ER_setWriteHook(nullptr);
  ASSERT_EQ(gEntries.size(), 2u);
  EXPECT_EQ(gEntries[0].first, 27055u);
  EXPECT_EQ(gEntries[0].second, "Velmora filename overrun -> an initial transfer will reset the modulename counter");
}

TEST(MofiNames, StripPrefixTable) {
  const struct {
    const char* name;
    uint32_t number;
  } cases[] = {
      {"l2_0000001F.VL", 31}, {"L2_1F.vl", 0},           {"L4_0000000a.vl", 10}, {"0000000b.vl", 11},
      {"L3_0000000g.vl", 0},  {"L3_0000000a.pv", 0},    {"L3_0000000a.vlx", 0}, {"Prog1.vl", 0},
      {"X2_0000000a.vl", 0},  {"L2_00000005.vl", 5},
  };
  // 31 has to come first in the table, otherwise the smaller numbers after it would not show that
  // the counter is never lowered.
  for (const auto& c : cases) EXPECT_EQ(VlmStripPrefix(c.name), c.number) << c.name;
  // The largest number seen (31) raised the counter; smaller ones did not lower it.
  char name[32];
  ASSERT_NE(VlmMakeFileName(255, name, sizeof name, nullptr), nullptr);
  EXPECT_STREQ(name, "00000020.vl");
}

TEST(MofiNames, PrefixKinds) {
  EXPECT_EQ(VlmFileNamePrefixKind("L4_00000001.vl"), 3u);
  EXPECT_EQ(VlmFileNamePrefixKind("l3_x"), 2u);
  // The three prefix characters alone are enough; "L4" without the underscore is not.
  EXPECT_EQ(VlmFileNamePrefixKind("L2_"), 1u);
  EXPECT_EQ(VlmFileNamePrefixKind("L5_00000001.vl"), 0u);
  EXPECT_EQ(VlmFileNamePrefixKind("L4"), 0u);
  EXPECT_EQ(VlmFileNamePrefixKind(nullptr), 0u);
}

TEST(MoVersion, BuiltInTexts) {
  EXPECT_EQ(bootGetVersionYear(), 2023u);
  EXPECT_EQ(bootGetVersionMonth(), 1u);
  EXPECT_EQ(bootGetVersionDay(), 19u);
  char text[16];
  EXPECT_STREQ(bootGetSysSwVersion(text, sizeof text), "F4.91");
  EXPECT_STREQ(bootGetSysSwVersion(text, 3), "F4");
  // Both start at 0xAA so that the zeros below prove the call wrote them.
  uint8_t version = 0xAA, revision = 0xAA;
  bootGetSysSwVersionCode(&version, &revision);  // "F..." is no V version
  EXPECT_EQ(version, 0);
  EXPECT_EQ(revision, 0);
  EXPECT_STREQ(moFormatVersionText(0x12, 0x34, text), "1.23.4");
  // A hex digit above 9 cannot be a decimal place and is shown as a question mark.
  EXPECT_STREQ(moFormatVersionText(0xFF, 0xFF, text), "?.??.?");
}

}  // namespace
