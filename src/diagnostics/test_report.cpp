/*
 * Counts check results in a report owned by the caller and prints failures as they happen. A check
 * ends in either the pass or the fail function, and the summary reads the two counters they keep.
 */
#include "diagnostics/test_report.h"

#include <cstdio>

namespace {
// Printing null through %s is undefined, so it becomes an empty string.
const char* text(const char* s) { return s ? s : ""; }
}  // namespace

extern "C" {

int testFail(TestReport* test, const char* condition, const char* file, int32_t line) {
  ++test->failed;
  std::printf("%s(%ld) : error : %s failure: (%s)\n", text(file), static_cast<long>(line), text(test->name),
              text(condition));
  return 1;
}

int testPass(TestReport* test) {
  ++test->passed;
  return 0;
}

int testCheck(TestReport* test, int ok, const char* condition, const char* file, int32_t line) {
  return ok ? testPass(test) : testFail(test, condition, file, line);
}

int testSummary(const TestReport* test) {
  std::printf("Test: %-40s Passed: %4ld\t Failed: %4ld\n", text(test->name), static_cast<long>(test->passed),
              static_cast<long>(test->failed));
  // A report without any checks also answers 0.
  return test->failed != 0 ? 1 : 0;
}

}  // extern "C"
