// Kernel, registry, I/O scheduler and task classes together on the test's
// shared time record, driven only through its step counter.
#include "tc_fixture.h"

namespace {

std::atomic<uint32_t> g_count[3];
void countCycle(void* argument) { g_count[reinterpret_cast<uintptr_t>(argument)].fetch_add(1); }

class TcEndToEnd : public tctest::Tc {};

TEST_F(TcEndToEnd, ThousandTicksGiveEachClassItsCycles) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  tctest::configureClass("TC#2", 20000, 0);
  TcRecord* tc1 = create("TC#1");
  TcRecord* tc2 = create("TC#2");
  ASSERT_TRUE(tc1 && tc2);
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(countCycle, reinterpret_cast<void*>(uintptr_t{1}), 1, 0, "count1"));
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(countCycle, reinterpret_cast<void*>(uintptr_t{2}), 2, 0, "count2"));
  // Started while the scheduler is halted after its pass of tick 0: a
  // notification is first due at the next multiple of its period after
  // the pass that activated it, so class 1 runs at ticks 10, 20, ... 1000
  // (100 cycles) and class 2 at 20, 40, ... 1000 (50 cycles).
  ASSERT_EQ(0, tcSyncStartClass(tc1));
  ASSERT_EQ(0, tcSyncStartClass(tc2));
  sync();
  uint32_t before = siostest::load(siostest::record()->usecTotal);
  step(1000);
  EXPECT_EQ(100u, g_count[1].load());
  EXPECT_EQ(50u, g_count[2].load());
  EXPECT_EQ(100u, tc1->cycleCount);
  EXPECT_EQ(50u, tc2->cycleCount);
  EXPECT_EQ(1000000u, siostest::load(siostest::record()->usecTotal) - before);
  EXPECT_EQ(990000u, tc1->cycleStartUsec - tc1->firstCycleStartUsec);
  EXPECT_EQ(tc1->cycleStartUsec, tc2->cycleStartUsec) << "both last ran in the tick of 1000 ms";
}

}  // namespace
