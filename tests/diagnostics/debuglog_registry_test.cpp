/*
 * Stores debug log settings under the registry key "DEBUGLOG" and checks what debugLogInit2()
 * makes of them. Within a sub-key the stored order matters: "name" selects a component, and the
 * values behind it apply to that component until another name follows, even across sub-keys.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "configuration/koreg.h"
#include "diagnostics/debuglog/debuglog.h"
#include "diagnostics/debuglog/debuglog_int.h"
#include "kernel/rtk_object.h"

namespace {

class DebugLogRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel comes up before the registry, and the registry before the key that the tests
    // write into.
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "DEBUGLOG", 0, &root_, nullptr));
  }
  void TearDown() override { KORegCloseKey(root_); }
  static void text(KORegHandle key, const char* name, const char* value) {
    ASSERT_EQ(0, KORegSetValue(key, name, 0, KOREG_TYPE_STRING, value, static_cast<uint32_t>(std::strlen(value) + 1)));
  }
  KORegHandle root_ = 0;
};

TEST_F(DebugLogRegistry, EnableIsReadInBaseTwo) {
  const struct {
    const char* value;
    // "10" is two in base two; being neither 0 nor 1, it leaves the state as it was. "2" is no
    // binary digit, so it reads as 0 and switches off.
    bool before, after;
  } cases[] = {{"1", false, true}, {"0", true, false}, {"2", true, false}, {"10", true, true}, {"10", false, false}};
  for (const auto& c : cases) {
    text(root_, "enable", c.value);
    if (c.before) debugLogEnable();
    else debugLogDisable();
    debugLogInit2();
    EXPECT_EQ(debugLogIsEnabled(), c.after) << c.value;
  }
}

TEST_F(DebugLogRegistry, SubKeysDescribeComponentsInStoredOrder) {
  // This component exists before the registry is read, so the level stored ahead of any name can
  // reach it. RegComp is created afterwards and keeps level 2.
  ASSERT_TRUE(debugLogComponentCreate("Early"));
  text(root_, "globalPath", "/tmp/dl");
  KORegHandle a = 0;
  ASSERT_EQ(0, KORegCreateKey(root_, "a", 0, &a, nullptr));
  text(a, "level", "5");  // before any name: every component
  text(a, "name", "RegComp");
  text(a, "destination", "eventLog");
  text(a, "option", "3");
  text(a, "synchronity", "asynchron");
  text(a, "bogus", "x");
  // It stands behind the unknown "bogus", so it is not applied.
  text(a, "fileName", "never.txt");
  KORegCloseKey(a);
  KORegHandle b = 0;
  ASSERT_EQ(0, KORegCreateKey(root_, "b", 0, &b, nullptr));
  // The selected component carries over from the previous sub-key although that one ended early.
  // The prefix makes the number hexadecimal, hence 16.
  text(b, "fileMaxSize", "0x10");  // still RegComp
  text(b, "name", "Second");
  text(b, "option", "1");  // no destination since the name: console
  KORegCloseKey(b);
  debugLogInit2();
  EXPECT_STREQ(debugLogGetGlobalPath(), "/tmp/dl");
  EXPECT_EQ(debugLogComponentFind("Early")->level, 5);
  DebugLogComponent* c = debugLogComponentFind("RegComp");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->level, 2);
  EXPECT_EQ(c->output, static_cast<uint32_t>(DEBUGLOG_OUT_EVENTLOG));
  EXPECT_EQ(c->formatFlags, 3u);
  EXPECT_EQ(c->synchronous, 0);
  EXPECT_STREQ(c->file.name, "RegComp.txt") << "an unknown value ends the sub-key";
  EXPECT_EQ(c->file.maxSizeKb, 16u);
  DebugLogComponent* s = debugLogComponentFind("Second");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->output, static_cast<uint32_t>(DEBUGLOG_OUT_CONSOLE));
  EXPECT_EQ(s->formatFlags, 1u);
}

}  // namespace
