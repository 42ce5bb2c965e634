/*
 * Raises exceptions by direct calls on the test's own thread and checks the capture as soon as
 * each call returns, without waiting, because the report and the process end have been made by
 * then. In the fixture tests ExcThrow returns after a fatal exception only because the end hook
 * just records the kind; the last test expects a real exit.
 */
#include "exc_fixture.h"

namespace {

using exctest::ExcFixture;

uint32_t g_handledNumber = 0;
int handleAll(uint32_t number) {
  g_handledNumber = number;
  return 1;
}

TEST_F(ExcFixture, AnUnhandledThrowEndsInTheRestartAlsoInDiagnosisMode) {
  // SetUp clears the capture so that each round counts its own single end; it also writes 0x40, so
  // the mode must be set after it.
  for (uint8_t mode : {uint8_t{0x40}, uint8_t{' '}}) {
    SetUp();
    exctest::stateBlock()->bootMode = mode;
    EXPECT_EQ(0, ExcThrow(77, 31000, 0x11223344, "counter overflow"));
    ASSERT_EQ(1u, exctest::capture().ends.size()) << int(mode);
    EXPECT_EQ(64u, exctest::capture().ends[0]);
    EXPECT_TRUE(exctest::hasEntry(31000, "counter overflow"));
  }
}

TEST_F(ExcFixture, AThrowWithoutTextReportsTheCollectedData) {
  EXPECT_EQ(0, ExcThrow(5, 31001, 0, nullptr));
  EXPECT_TRUE(exctest::hasEntry(31001, "exception data"));
  EXPECT_EQ(1u, exctest::capture().ends.size());
}

TEST_F(ExcFixture, AThrowTheTaskClassHandlesEndsThere) {
  ExcSetTaskClassTrigger(handleAll);
  EXPECT_EQ(1, ExcThrow(42, 31002, 0, "handled"));
  ExcSetTaskClassTrigger(nullptr);
  EXPECT_EQ(42u, g_handledNumber);
  EXPECT_TRUE(exctest::capture().ends.empty());
  EXPECT_TRUE(exctest::capture().entries.empty());
}

TEST_F(ExcFixture, TheTaskClassIsNotRunInServiceMode) {
  // The fixture's SetUp resets bootMode but not serviceMode, so the test has to put it back
  // itself.
  exctest::stateBlock()->serviceMode = 1;
  ExcSetTaskClassTrigger(handleAll);
  EXPECT_EQ(0, ExcThrow(42, 31003, 0, "not handled"));
  ExcSetTaskClassTrigger(nullptr);
  exctest::stateBlock()->serviceMode = 0;
  EXPECT_EQ(1u, exctest::capture().ends.size());
}

TEST_F(ExcFixture, AProcessorExceptionInDiagnosisModeWritesTheEntryInsteadOfTheRestart) {
  exctest::stateBlock()->bootMode = ' ';
  ExcRecord record = {};
  record.type = EXC_TYPE_PROCESSOR;
  record.number = 0;
  record.priority = -1;
  excDispatch(&record);
  EXPECT_TRUE(exctest::capture().ends.empty());
  EXPECT_TRUE(exctest::hasEntry(25300, EXC_NO_RESET_TEXT));
}

TEST_F(ExcFixture, RaisingForAnUnknownTaskIsAnError) {
  EXPECT_NE(0, ExcThrowAsync(0x7FFFFF, 1, 31004, "x"));
  EXPECT_NE(0, ExcThrowMemory(0x7FFFFF, 31004));
}

// The block runs in a child process, so its exit does not end the test program.
TEST(ExcEnd, TheDefaultEndLeavesTheProcessWithKind64) {
  EXPECT_EXIT(
      {
        RtkKernelInit();
        ExcThrow(1, 31005, 0, "fatal");
      },
      ::testing::ExitedWithCode(64), "");
}

}  // namespace
