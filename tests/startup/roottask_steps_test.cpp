// The root task's sequence: steps run in table order, a step without an
// operation keeps its place, and the first failure ends the sequence.
#include <gtest/gtest.h>

#include <string>

#include "startup/roottask/root_steps.h"

namespace {

std::string g_ran;

bool stepA() { return g_ran += 'a', true; }
bool stepB() { return g_ran += 'b', true; }
bool stepFails() { return g_ran += 'x', false; }

TEST(RootSteps, StopAtFirstFailure) {
  const RootStep steps[] = {
      {1, "a", stepA}, {2, "later", nullptr}, {0, nullptr, nullptr}, {3, "x", stepFails}, {4, "b", stepB},
  };
  g_ran.clear();
  size_t failed = 99;
  EXPECT_FALSE(rootRunSteps(steps, 5, &failed));
  EXPECT_EQ(g_ran, "ax");
  EXPECT_EQ(failed, 3u);

  g_ran.clear();
  EXPECT_TRUE(rootRunSteps(steps, 3, &failed));
  EXPECT_EQ(g_ran, "a");
}

TEST(RootSteps, TableHoldsTheStepsBeforeTheStartupRun) {
  size_t count = 0;
  const RootStep* steps = rootSteps(&count);
  ASSERT_EQ(count, 28u);
  // The trace lines give the order a tracing build reports; a row moved out
  // of place breaks their rise.
  uint32_t last = 134;
  for (size_t i = 0; i < count; ++i) {
    if (steps[i].traceLine == 0) continue;
    EXPECT_GT(steps[i].traceLine, last) << "row " << i;
    last = steps[i].traceLine;
  }
  EXPECT_STREQ(steps[2].traceText, "rstcInit");
  EXPECT_NE(steps[2].run, nullptr);
}

}  // namespace
