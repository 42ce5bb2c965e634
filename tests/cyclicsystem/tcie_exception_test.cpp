// The exception task class runs on the exception layer's trigger.
#include <atomic>

#include "cyclicsystem/tc_fixture.h"
#include "cyclicsystem/tcie.h"
#include "exception/exc.h"
#include "kernel/rtk_task.h"

namespace {

std::atomic<int> ran145{0}, ran7{0};
std::atomic<RtkIdent> ranOn{0};

void on145(void*) { ++ran145; }
void on7(void*) {
  ++ran7;
  ranOn = RtkGetCurrentTaskIdent();
  // A reset raised while the program runs is not handed back to the class.
  auto* exc = TcGetHandle(TC_EXC_NAME);
  EXPECT_EQ(0, tcExcTrigger(exc, 133));
}

class TcExc : public tctest::Tc {
 protected:
  void SetUp() override {
    tcInstallExtensions();
    bringUp();
    ASSERT_EQ(0, tcCreateException(TC_EXC_NAME, &exc));
    ASSERT_NE(nullptr, cypCreateDynamicProgEx(on145, nullptr, TC_EXC_NUMBER, 145, "any"));
    ASSERT_NE(nullptr, cypCreateDynamicProgEx(on7, nullptr, TC_EXC_NUMBER, 7, "seven"));
  }
  TcRecord* exc = nullptr;
};

}  // namespace

TEST_F(TcExc, TheTriggerRunsTheProgramOfTheNumberOnTheExceptionTask) {
  EXPECT_EQ(1, ExcCallUserHandler(7));
  EXPECT_EQ(1, ran7.load());
  EXPECT_EQ(exc->excTask, ranOn.load());
  EXPECT_EQ(0, ran145.load());
  EXPECT_EQ(nullptr, exc->excRunning);
}

TEST_F(TcExc, ViolationWithoutItsOwnProgramRunsTheProgramFor145) {
  EXPECT_EQ(1, ExcCallUserHandler(152));
  EXPECT_EQ(1, ran145.load());
  // Not a violation number: nothing stands in for it.
  EXPECT_EQ(0, ExcCallUserHandler(160));
  EXPECT_EQ(1, ran145.load());
  EXPECT_EQ(2u, exc->excCount);
}
