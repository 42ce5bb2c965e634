#pragma once
// Test report output: counts the passed and failed checks of a named test
// and prints each failure and a closing summary line on the runtime's
// console (standard output).
//
// TestReport (12 bytes on i386):
//   offset size meaning
//   0      4    test name
//   4      4    passed count
//   8      4    failed count
#include <stdint.h>

typedef struct TestReport {
  const char* name;
  uint32_t passed;
  uint32_t failed;
} TestReport;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(void*) != 4 || (offsetof(TestReport, failed) == 8 && sizeof(TestReport) == 12), "i386 layout");
extern "C" {
#endif

// Counts a failure and prints "<file>(<line>) : error : <name> failure:
// (<condition>)"; answers 1.
int testFail(TestReport* test, const char* condition, const char* file, int32_t line);
// Counts a pass; answers 0.
int testPass(TestReport* test);
// testPass when ok (answers 0), else testFail (answers 1).
int testCheck(TestReport* test, int ok, const char* condition, const char* file, int32_t line);
// Prints the summary line; 1 when any check failed, else 0.
int testSummary(const TestReport* test);

#ifdef __cplusplus
}
#endif
