// Configuration of the idle-time generator.
#include <string>
#include <vector>

#include "cyclicsystem/sios_fixture.h"
#include "cyclicsystem/tcidle.h"
#include "cyclicsystem/tcidle_int.h"
#include "kernel/er_write.h"
#include "kernel/rtk_task.h"

namespace {

std::vector<std::string> logged;
void capture(uint32_t number, uint32_t, uint32_t type, uint32_t, const char* text) {
  // Keeps only warnings with number 5001, so other log entries cannot disturb the comparison. A
  // null text is stored as an empty string.
  if (number == 5001 && type == ER_TYPE_WARNING) logged.push_back(text != nullptr ? text : "");
}

void setIdle(const char* key, int32_t value) {
  KORegPathHandle path = nullptr;
  // The path must exist before a value is set below it. This runs again for each row, so creating
  // an existing path has to succeed too.
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM/IDLETIME", '/', 0, nullptr, &path));
  KORegClosePath(path);
  ASSERT_EQ(0, KORegDirectSetLong((std::string("CYCLICSYSTEM/IDLETIME/") + key).c_str(), value));
}

class TcIdle : public siostest::Sios {
 protected:
  void SetUp() override { ER_setWriteHook(capture); }
  // The hook is global and would otherwise stay installed after the test.
  void TearDown() override { ER_setWriteHook(nullptr); }
};

}  // namespace

TEST_F(TcIdle, RefusedConfigurationsAreLoggedAndMakeNoGenerator) {
  // Every failed check logs its own text, in a fixed order: cycle, idle time, then the comparison.
  // With a 1000 us tick, 10500/20500 leaves a remainder of 500 twice and 20500 >= 10500, hence
  // three texts. For -1000 the remainder is 0, yet the cycle text is expected: a negative cycle is
  // refused as well. An idle time of 0 logs nothing.
  struct Row {
    int32_t cycle, idle;
    std::vector<std::string> texts;
  } rows[] = {
      {10000, 0, {}},
      {10000, 10000, {"TC-idletime >= TC-idletime-cycle"}},
      {10500, 1000, {"TC-idletime-cycle % systemtick > 0"}},
      {10000, 1500, {"TC-idletime % systemtick > 0"}},
      {10500, 20500,
       {"TC-idletime-cycle % systemtick > 0", "TC-idletime % systemtick > 0", "TC-idletime >= TC-idletime-cycle"}},
      {-1000, 1000, {"TC-idletime-cycle % systemtick > 0", "TC-idletime >= TC-idletime-cycle"}},
  };
  prepare();
  for (const Row& row : rows) {
    logged.clear();
    setIdle("CycleTime", row.cycle);
    setIdle("IdleTime", row.idle);
    // A refused configuration is no error: init returns 0, there is no generator, and starting
    // without one returns 0 too.
    EXPECT_EQ(0, tcIdleGenInit()) << row.cycle << "/" << row.idle;
    EXPECT_EQ(row.texts, logged) << row.cycle << "/" << row.idle;
    EXPECT_EQ(nullptr, tcIdleGenGet());
    EXPECT_EQ(0, TcIdleGenStart());
  }
  EXPECT_EQ(0u, RtkFindObjectByName(TCIDLE_GEN_NAME));
}

TEST_F(TcIdle, DefaultsMakeTheGeneratorAtTheFirstAffectedClassesInput) {
  start();
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM/TASKCLASSES/TC#2", '/', 0, nullptr, &path));
  KORegClosePath(path);
  ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/TASKCLASSES/TC#2/CycleTime", 4000));
  ASSERT_EQ(0, tcIdleGenInit());
  EXPECT_TRUE(logged.empty());
  TcIdleGen* gen = tcIdleGenGet();
  ASSERT_NE(nullptr, gen);
  // This test writes neither idle-time key, so 10000 and 1000 are the defaults.
  EXPECT_EQ(10000, gen->idleCycle);
  EXPECT_EQ(1000, gen->idleTime);
  EXPECT_EQ(2000, gen->offsetUsec);  // half of class 2's cycle
  EXPECT_NE(0u, RtkFindObjectByName(TCIDLE_FILLER_NAME));
  // The task exists but stays suspended, as no slice has begun.
  EXPECT_TRUE(RtkIsTaskSuspended(gen->genTask));
  uint16_t priority = 0;
  ASSERT_EQ(0, RtkGetTaskPriority(gen->genTask, &priority));
  EXPECT_EQ(251, priority);
  // One slice by hand: active only between its two halves.
  tcIdleSliceBegin(gen);
  EXPECT_EQ(1, gen->active);
  tcIdleSliceEnd(gen);
  EXPECT_EQ(0, gen->active);
  EXPECT_EQ(0, TcIdleGenStart());
}
