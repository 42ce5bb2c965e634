/*
 * Checks the pass and fail counting of a test report and the text it prints, by capturing standard
 * output and comparing it whole. A passed check answers 0 and prints nothing, while a failed one
 * answers 1 and prints its place and expression. The summary answers 1 after failures and 0
 * without.
 */
#include "diagnostics/test_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TestReport, CountsChecksAndPrintsFailuresAndSummary) {
  TestReport test{"ringTest", 0, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(testCheck(&test, 1, "a == a", "ring.c", 10), 0);
  EXPECT_EQ(testPass(&test), 0);
  EXPECT_EQ(testCheck(&test, 0, "n < 8", "ring.c", 12), 1);
  EXPECT_EQ(testFail(&test, "never", "x.c", 3), 1);
  EXPECT_EQ(testSummary(&test), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ring.c(12) : error : ringTest failure: (n < 8)\n"
            "x.c(3) : error : ringTest failure: (never)\n"
            "Test: ringTest                                 Passed:    2\t Failed:    2\n");
  EXPECT_EQ(test.passed, 2u);
  EXPECT_EQ(test.failed, 2u);
}

TEST(TestReport, SummaryOfAPassedTestAnswersZero) {
  TestReport test{"clean", 0, 0};
  testPass(&test);
  testing::internal::CaptureStdout();
  EXPECT_EQ(testSummary(&test), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Test: clean                                    Passed:    1\t Failed:    0\n");
}

}  // namespace
