/*
 * Tests a run-once flag in a uint16_t: the first koonceSet answers 0 and later ones 1, until
 * koonceInit clears the low byte.
 */
#include "kernel/base/koonce.h"

#include <gtest/gtest.h>

namespace {

TEST(Koonce, SetAnswersZeroOnlyTheFirstTimeUntilInit) {
  uint16_t flag = 0;
  EXPECT_EQ(koonceIsSet(&flag), 0);
  EXPECT_EQ(koonceSet(&flag), 0);
  EXPECT_EQ(koonceIsSet(&flag), 1);
  EXPECT_EQ(koonceSet(&flag), 1);
  EXPECT_EQ(koonceSet(&flag), 1);
  EXPECT_EQ(koonceInit(&flag), 0);
  EXPECT_EQ(koonceIsSet(&flag), 0);
  EXPECT_EQ(koonceSet(&flag), 0);
}

TEST(Koonce, InitClearsOnlyTheLowByte) {
  // A low byte of 3 counts as set just like 1, and the high byte 0xAB has to survive.
  uint16_t flag = 0xAB03;
  EXPECT_EQ(koonceIsSet(&flag), 1);
  EXPECT_EQ(koonceInit(&flag), 0);
  EXPECT_EQ(flag, 0xAB00);
  EXPECT_EQ(koonceSet(&flag), 0);
  EXPECT_EQ(flag, 0xAB01);
}

TEST(Koonce, NullFlagIsNeverTakenForAFirstRun) {
  EXPECT_EQ(koonceInit(nullptr), -1);
  EXPECT_EQ(koonceIsSet(nullptr), 0);
  EXPECT_EQ(koonceSet(nullptr), -1);
}

}  // namespace
