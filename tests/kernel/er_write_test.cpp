/*
 * Checks that ER_write_string turns an entry into one line on stderr, and that an installed hook
 * receives the entry in place of stderr. Tag, text and info appear in the line only where the
 * entry has them, and type 0 is printed as "error".
 */
#include "kernel/er_write.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kBoot = 0x426F6F74;  // "Boot"

TEST(ErWrite, EntriesBecomeStderrLines) {
  const struct {
    uint32_t number, info, type, tag;
    const char* text;
    const char* line;
  } cases[] = {
      {2075, 0, ER_TYPE_WARNING, 0, "clock set: -3600 [sec]", "warning 2075: clock set: -3600 [sec]\n"},
      {27302, 0, 0, kBoot, nullptr, "error 27302: Boot\n"},
      {5001, 0x00030007, ER_TYPE_WARNING, kBoot, "cycle", "warning 5001: Boot: cycle (info 0x00030007)\n"},
      {8093, 0, ER_TYPE_INFO, 0, nullptr, "info 8093\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ER_write_string(c.number, c.info, c.type, c.tag, c.text), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

std::string g_captured;
void capture(uint32_t number, uint32_t, uint32_t, uint32_t, const char* text) {
  g_captured = std::to_string(number) + " " + (text ? text : "");
}

TEST(ErWrite, HookTakesTheEntriesInstead) {
  // The setter returns the previous hook, and the last line of the test needs it to put normal
  // output back.
  ErWriteHook before = ER_setWriteHook(capture);
  testing::internal::CaptureStderr();
  ER_write_string(2075, 0, ER_TYPE_WARNING, 0, "clock set: 1 [sec]");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_captured, "2075 clock set: 1 [sec]");
  EXPECT_EQ(ER_setWriteHook(before), capture);
}

}  // namespace
