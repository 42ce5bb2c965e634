/*
 * Checks where a task's priority comes from: the registry value TASKS/<task>/Priority if it is
 * usable, otherwise a built-in table, otherwise a default of 2 with the missing flag set. The
 * first test needs a registry that is not yet initialised, so it stands ahead of the tests that
 * call KORegInit; googletest keeps definition order unless told to shuffle.
 */
#include <gtest/gtest.h>

#include "configuration/koreg.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_task.h"

namespace {

// For a type other than LONG the number is ignored and the text "77" is stored with its
// terminator, 3 bytes.
void setPriority(const char* task, int32_t value, KORegValueType type = KOREG_TYPE_LONG) {
  char path[96];
  KORegPathHandle handle = nullptr;
  std::snprintf(path, sizeof path, "TASKS/%s", task);
  ASSERT_EQ(KORegCreatePath(KOREG_ROOT, path, '/', 0, nullptr, &handle), KOREG_OK);
  if (type == KOREG_TYPE_LONG) {
    ASSERT_EQ(KORegSetValue(KORegPathGetKey(handle), "Priority", 0, type, &value, sizeof value), KOREG_OK);
  } else {
    ASSERT_EQ(KORegSetValue(KORegPathGetKey(handle), "Priority", 0, type, "77", 3), KOREG_OK);
  }
  KORegClosePath(handle);
}

TEST(RegistryPriority, TableAnswersUntilTheRegistryIsUp) {
  uint8_t missing = 1;
  EXPECT_EQ(GetObjectPriorityQuiet("IOScheduler", &missing), 253);
  EXPECT_EQ(missing, 0);
}

TEST(RegistryPriority, ConfiguredValueOverridesTheTable) {
  ASSERT_EQ(RtkKernelInit(), 0);
  ASSERT_EQ(KORegInit(), KOREG_OK);
  setPriority("IOScheduler", 200);
  setPriority("MyTask", 44);
  uint8_t missing = 1;
  EXPECT_EQ(GetObjectPriorityQuiet("IOScheduler", &missing), 200);
  EXPECT_EQ(GetObjectPriorityQuiet("MyTask", &missing), 44);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(GetObjectPriorityQuiet("Root", &missing), 125);
}

TEST(RegistryPriority, UnusableValuesFallBackToTheTable) {
  ASSERT_EQ(RtkKernelInit(), 0);
  ASSERT_EQ(KORegInit(), KOREG_OK);
  setPriority("IOScheduler", 0);
  setPriority("SysMan", 256);
  // 0 and 256 lie just outside the accepted range, and a string is refused even though its text
  // would be a valid number.
  setPriority("Root", 0, KOREG_TYPE_STRING);
  uint8_t missing = 0;
  EXPECT_EQ(GetObjectPriorityQuiet("IOScheduler", &missing), 253);
  EXPECT_EQ(GetObjectPriorityQuiet("SysMan", &missing), 220);
  EXPECT_EQ(GetObjectPriorityQuiet("Root", &missing), 125);
  EXPECT_EQ(GetObjectPriorityQuiet("Nobody", &missing), 2);
  EXPECT_EQ(missing, 1);
}

}  // namespace
