/*
 * Runs cyclic task classes on a scheduler that moves only when the test steps it, and checks the
 * order of a cycle's steps, the cycle counts and the rules for starting and stopping. Each test
 * brings the system up, writes a class's registry keys and only then creates the class. Two tests
 * hang a ClassTrace on a class, so that its callbacks, observers and program all write to one
 * shared trace. Each entry there carries the scheduler's time, which lets a test group the steps
 * by tick.
 */
#include <map>

#include "tc_fixture.h"

namespace {

using tctest::trace;

struct Tag {
  std::string prefix;
};

int32_t traceCopy(void* argument) {
  trace().add(static_cast<Tag*>(argument)->prefix);
  return 0;
}

void traceProgram(void* argument) { trace().add(static_cast<Tag*>(argument)->prefix); }
void traceEvent(TcRecord*, void* argument) { trace().add(static_cast<Tag*>(argument)->prefix); }

// Every step of a class's cycle writes "<step><class number>" to the trace.
struct ClassTrace {
  // The class and its observers keep the addresses of these tags, so a ClassTrace must stay in
  // place, uncopied, for as long as the class may run.
  Tag cycleStart, input, output, begin, end, program;
  explicit ClassTrace(TcRecord* tc) {
    std::string n = std::to_string(tc->number);
    cycleStart.prefix = "start" + n;
    input.prefix = "input" + n;
    output.prefix = "output" + n;
    begin.prefix = "begin" + n;
    end.prefix = "end" + n;
    program.prefix = "program" + n;
    tc->cbCycleStart = {traceCopy, &cycleStart};
    tc->cbInput = {traceCopy, &input};
    tc->cbOutput = {traceCopy, &output};
    EXPECT_NE(nullptr, tceSubscribe(TCE_CYCLE_BEGIN, tc, traceEvent, &begin));
    EXPECT_NE(nullptr, tceSubscribe(TCE_CYCLE_END, tc, traceEvent, &end));
  }
};

class TcCycle : public tctest::Tc {};

TEST_F(TcCycle, ClassesDueInOneTickRunThereInClassOrderWhileTimeStandsStill) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  tctest::configureClass("TC#2", 20000, 0);
  TcRecord* tc1 = create("TC#1");
  TcRecord* tc2 = create("TC#2");
  ASSERT_TRUE(tc1 && tc2);
  ClassTrace t1(tc1), t2(tc2);
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(traceProgram, &t1.program, 1, 0, nullptr));
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(traceProgram, &t2.program, 2, 0, nullptr));
  ASSERT_EQ(0, tcSyncStartClass(tc1));
  ASSERT_EQ(0, tcSyncStartClass(tc2));
  step(100);

  // Group by the scheduler's time: every step of a cycle sees the time of
  // the tick it was released in.
  std::map<uint32_t, std::vector<std::string>> byTime;
  for (const auto& e : trace().take()) byTime[e.timeUsec].push_back(e.what);
  // 100 steps of 1 ms give class 1 ten due times. The five cycles of class 2 fall on times already
  // in the map and add no key.
  ASSERT_EQ(10u, byTime.size()) << "class 1 at 10, 20, ... 100 ms";
  const std::vector<std::string> one = {"begin1", "input1", "program1", "output1", "end1"};
  std::vector<std::string> both = one;
  for (const char* step : {"begin2", "input2", "program2", "output2", "end2"}) both.push_back(step);
  uint32_t previous = 0;
  int index = 0;
  for (auto& [time, what] : byTime) {
    // Zero marks the first group, which has no predecessor to measure from.
    if (previous) {
      EXPECT_EQ(10000u, time - previous);
    }
    previous = time;
    // The scheduler's start callbacks come first, in whatever order it
    // keeps them; the releases then go by class number.
    size_t startCount = (what.size() > 1 && what[1].rfind("start", 0) == 0) ? 2 : 1;
    std::vector<std::string> starts(what.begin(), what.begin() + startCount);
    what.erase(what.begin(), what.begin() + starts.size());
    // Class 1 first runs at 10 ms, class 2 at 20 ms: every second cycle of
    // class 1 shares its tick with class 2.
    bool class2 = index++ % 2 == 1;
    EXPECT_EQ(class2 ? 2u : 1u, starts.size()) << "at " << time;
    EXPECT_EQ(class2 ? both : one, what) << "at " << time;
  }
  EXPECT_EQ(10u, tc1->cycleCount);
  EXPECT_EQ(5u, tc2->cycleCount);
  // Ten cycles span nine periods: 9 * 10000 = 90000.
  EXPECT_EQ(tc1->cycleStartUsec - tc1->firstCycleStartUsec, 90000u);
}

TEST_F(TcCycle, HeldProgramsAreSkippedButTheCycleStillCopies) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  TcRecord* tc = create("TC#1");
  ASSERT_TRUE(tc);
  ClassTrace t(tc);
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(traceProgram, &t.program, 1, 0, nullptr));
  // Set before the start, so that the very first cycle already skips the program. The program must
  // still exist, since a class without one would not start here.
  tcSysCtrlSetFlag(tc);
  ASSERT_EQ(0, tcSyncStartClass(tc));
  step(10);
  std::vector<std::string> seen;
  for (const auto& e : trace().take()) seen.push_back(e.what);
  EXPECT_EQ((std::vector<std::string>{"start1", "begin1", "input1", "output1", "end1"}), seen);
}

int g_runs;
void countRun(void*) { ++g_runs; }

TEST_F(TcCycle, ClassWithoutProgramsStartsOnlyWhenOneIsAdded) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  TcRecord* tc = create("TC#1");
  ASSERT_TRUE(tc);
  ASSERT_EQ(0, tcSyncStartClass(tc));
  // The start request returns 0 although nothing runs yet. It is remembered: adding the program
  // below starts the class without a second request.
  EXPECT_EQ(0, tcGetState(tc));
  step(30);
  EXPECT_EQ(0u, tc->cycleCount);
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(countRun, nullptr, 1, 0, nullptr));
  EXPECT_EQ(1, tcGetState(tc));
  step(30);
  // Only the last 30 ticks count: one run each 10 ms makes 3.
  EXPECT_EQ(3, g_runs);
}

TEST_F(TcCycle, StartAndStopRefuseTheStateTheyWouldReach) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  TcRecord* tc = create("TC#1");
  ASSERT_TRUE(tc);
  EXPECT_EQ(TC_E_STATE, tcStop(tc));
  // tcStart starts the class even without a program, unlike tcSyncStartClass in the test above.
  ASSERT_EQ(0, tcStart(tc));
  EXPECT_EQ(TC_E_STATE, tcStart(tc));
  ASSERT_EQ(0, tcStop(tc));
  EXPECT_EQ(TC_E_STATE, tcStop(tc));
  EXPECT_EQ(TC_E_NULL, tcStart(nullptr));
}

}  // namespace
