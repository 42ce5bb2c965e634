/*
 * Checks a table of callbacks that is managed and run through the single entry point
 * sysmanService. The test callbacks append to the global g_calls, so the outcome of a pass can be
 * compared with an expected call order. SetUp issues the INIT command, which empties the table, so
 * entries do not carry over between tests. The last test leaves the passes to the task instead and
 * counts them with a semaphore.
 */
#include "configuration/sysman.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/rtk_lock.h"
#include "kernel/rtk_object.h"

namespace {

std::vector<uint32_t> g_calls;

void record(uint32_t argument) { g_calls.push_back(argument); }
// The offset tells the two callbacks apart: argument 50 is logged as 50 by record and as 1050
// here.
void other(uint32_t argument) { g_calls.push_back(1000 + argument); }

struct SysMan : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, sysmanService(SYSMAN_CMD_INIT, 0, nullptr, 0));
    g_calls.clear();
  }
  static uint16_t add(uint8_t priority, SysManCallback callback, uint32_t argument) {
    return sysmanService(SYSMAN_CMD_ADD, priority, callback, argument);
  }
  static uint16_t remove(uint8_t priority, SysManCallback callback, uint32_t argument) {
    return sysmanService(SYSMAN_CMD_REMOVE, priority, callback, argument);
  }
  // Clears the log first, so the result holds the calls of this pass alone.
  static std::vector<uint32_t> pass() {
    g_calls.clear();
    EXPECT_EQ(0, sysmanService(SYSMAN_CMD_CALL_ALL, 0, nullptr, 0));
    return g_calls;
  }
};

TEST_F(SysMan, CallsByDescendingPriorityAndEqualOnesInOrderAdded) {
  ASSERT_EQ(0, add(10, record, 10));
  ASSERT_EQ(0, add(128, record, 128));
  ASSERT_EQ(0, add(50, record, 50));
  ASSERT_EQ(0, add(50, record, 51));
  ASSERT_EQ(0, add(50, other, 50));
  EXPECT_EQ((std::vector<uint32_t>{128, 50, 51, 1050, 10}), pass());

  ASSERT_EQ(0, remove(50, record, 51));
  EXPECT_EQ((std::vector<uint32_t>{128, 50, 1050, 10}), pass());
}

TEST_F(SysMan, TableErrors) {
  // Entry i gets priority 5 + 7 * i, so entry 2 has 19, the one the checks below repeat or miss by
  // one field.
  for (uint32_t i = 0; i < SYSMAN_MAX_ENTRIES; ++i) ASSERT_EQ(0, add(static_cast<uint8_t>(5 + i * 7), record, i)) << i;
  // The table is full at this point, so a duplicate is recognised before the lack of room is.
  EXPECT_EQ(SYSMAN_E_DUPLICATE, add(19, record, 2));
  EXPECT_EQ(SYSMAN_E_FULL, add(1, record, 99));
  EXPECT_EQ(SYSMAN_E_NOT_FOUND, remove(19, record, 3));  // priority of another entry
  EXPECT_EQ(SYSMAN_E_NOT_FOUND, remove(19, other, 2));
  EXPECT_EQ(SYSMAN_MAX_ENTRIES, pass().size());

  // A failed add or remove leaves the table usable.
  EXPECT_EQ(0, remove(19, record, 2));
  EXPECT_EQ(0, add(1, record, 99));
  EXPECT_EQ(99u, pass().back());

  EXPECT_EQ(SYSMAN_E_COMMAND, sysmanService(0x00020001, 0, nullptr, 0));
  EXPECT_EQ(SYSMAN_E_COMMAND, sysmanService(0x80000002, 1, record, 99));
  // Neither rejected command changed the table, though the second carried the values of a real
  // entry.
  EXPECT_EQ(SYSMAN_MAX_ENTRIES, pass().size());

  EXPECT_EQ(0, sysmanService(SYSMAN_CMD_INIT, 0, nullptr, 0));
  EXPECT_TRUE(pass().empty());
  EXPECT_EQ(0, add(1, record, 99));
}

std::vector<uint16_t> g_removals;

// Removes the two entries after it while the pass is under way.
void removeTheOthers(uint32_t) {
  g_calls.push_back(0);
  g_removals.push_back(sysmanService(SYSMAN_CMD_REMOVE, 50, record, 50));
  g_removals.push_back(sysmanService(SYSMAN_CMD_REMOVE, 10, record, 10));
}

TEST_F(SysMan, PassNeverCallsAnEntryRemovedBeforeItsTurn) {
  ASSERT_EQ(0, add(128, removeTheOthers, 0));
  ASSERT_EQ(0, add(50, record, 50));
  ASSERT_EQ(0, add(10, record, 10));
  EXPECT_EQ((std::vector<uint32_t>{0}), pass());
  // Has to be checked before the next pass, which runs removeTheOthers again and appends two more
  // results.
  EXPECT_EQ((std::vector<uint16_t>{0, 0}), g_removals);
  EXPECT_EQ((std::vector<uint32_t>{0}), pass());
  EXPECT_EQ(0, remove(128, removeTheOthers, 0));
  EXPECT_TRUE(pass().empty());
}

RtkIdent g_ran;

void signalRan(uint32_t) { RtkReleaseSemaphore(g_ran); }

TEST_F(SysMan, TaskCallsTheRegisteredCallbacks) {
  // Must exist before signalRan is registered, since the task may call it at once. It starts at 0,
  // so each acquire below needs a release from a callback.
  ASSERT_EQ(RTK_OK, RtkCreateSemaphoreEx("sysmanRan", 0, 2, &g_ran));
  ASSERT_EQ(0, SysManInit());
  ASSERT_EQ(0, add(20, signalRan, 0));
  // Two passes prove the task keeps going after its first.
  EXPECT_EQ(RTK_OK, RtkAcquireSemaphore(g_ran, 30'000'000));
  EXPECT_EQ(RTK_OK, RtkAcquireSemaphore(g_ran, 30'000'000));
  EXPECT_EQ(0, remove(20, signalRan, 0));
}

}  // namespace
