// Init and exit requests in the shared init/exit task, their abort, and
// the exception task class.
#include <atomic>
#include <future>
#include <thread>

#include "cyclicsystem/tc_fixture.h"
#include "cyclicsystem/tcie.h"
#include "exception/exc.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

// One entry per call of record. The task number is what shows that the work was done by the
// init/exit task and not by the requesting thread.
struct Seen {
  cypRecord* program;
  RtkIdent task;
};

// Guards seen, which record fills on the task that runs the program while the test thread empties
// it in takeSeen.
std::mutex seenLock;
std::vector<Seen> seen;
std::atomic<cypRecord*> failing{nullptr};
std::atomic<cypRecord*> blocking{nullptr};
std::atomic<bool> blocked{false};
RtkIdent neverReleased = 0;

// Serves as both the init and the exit entry of the program ops. It notes the call before it may
// block or fail, so a stuck or failing program still shows up in seen.
int32_t record(cypRecord* program) {
  {
    std::lock_guard<std::mutex> lock(seenLock);
    seen.push_back({program, RtkGetCurrentTaskIdent()});
  }
  if (program == blocking.load()) {
    // The flag goes up before the wait so that the test can tell the program is inside. The
    // semaphore starts at 0 and no test releases it, so the program cannot return by itself.
    blocked = true;
    RtkAcquireSemaphore(neverReleased, RTK_WAIT_FOREVER);
  }
  return program == failing.load() ? 42 : 0;
}

std::vector<Seen> takeSeen() {
  std::lock_guard<std::mutex> lock(seenLock);
  // The move leaves the shared list empty, so the next call gives just the runs recorded since
  // this one.
  return std::move(seen);
}

class TcIe : public tctest::Tc {
 protected:
  void SetUp() override {
    tcInstallExtensions();
    static const IeProgramOps ops = {nullptr, record, record, nullptr};
    ieSetProgramOps(&ops);
    prepareIdleOff();
    bringUp();
    tctest::configureClass("TC#1", 10000, 5000);
    tc = create("TC#1");
    ASSERT_NE(nullptr, tc);
    ASSERT_NE(0u, tc->init.task);
    ASSERT_EQ(0, RtkCreateSemaphoreEx(nullptr, 0, 1, &neverReleased));
  }

  // Without the idle-time generator, whose notification would also run.
  static void prepareIdleOff() {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    KORegPathHandle path = nullptr;
    ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM/IDLETIME", '/', 0, nullptr, &path));
    KORegClosePath(path);
    ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/IDLETIME/IdleTime", 0));
  }

  // Makes an enabled program in the chain of tc. orderMinor alone decides its place there, as the
  // argument before it is 1 for all of them.
  cypRecord* program(uint8_t orderMinor) {
    static int module;
    cypRecord* p = cypCreateProg(&module);
    EXPECT_TRUE(cypInsert(p, tc, 1, orderMinor));
    cypEnable(p);
    return p;
  }

  TcRecord* tc = nullptr;
};

}  // namespace

TEST_F(TcIe, InitPartsRunInTheInitExitTaskInChainOrder) {
  cypRecord* first = program(1);
  cypRecord* second = program(2);
  auto request = std::async(std::launch::async, [&] { return tcRunProgramInit(tc, nullptr); });
  EXPECT_EQ(0, finish(request));
  RtkIdent ie = RtkFindObjectByName(TCIE_TASK_NAME);
  ASSERT_NE(0u, ie);
  EXPECT_EQ(tc->init.task, ie);
  std::vector<Seen> runs = takeSeen();
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(first, runs[0].program);
  EXPECT_EQ(second, runs[1].program);
  EXPECT_EQ(ie, runs[0].task);
  EXPECT_EQ(ie, runs[1].task);

  // Started at second, the exit request leaves out first, hence one run where the init had two.
  auto exit = std::async(std::launch::async, [&] { return tcRunProgramExit(tc, second); });
  EXPECT_EQ(0, finish(exit));
  runs = takeSeen();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(second, runs[0].program);
  EXPECT_EQ(ie, runs[0].task);
}

TEST_F(TcIe, AFailingInitEndsTheChainWithItsCode) {
  cypRecord* first = program(1);
  program(2);
  failing = first;
  auto request = std::async(std::launch::async, [&] { return tcRunProgramInit(tc, nullptr); });
  EXPECT_EQ(42, finish(request));
  std::vector<Seen> runs = takeSeen();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(first, runs[0].program);
}

TEST_F(TcIe, AbortAnswers27358AndAFreshTaskRunsTheNextRequest) {
  cypRecord* stuck = program(1);
  blocking = stuck;
  EXPECT_EQ(TC_E_STATE, tcAbortInitExit(tc, nullptr));  // nothing runs yet
  auto request = std::async(std::launch::async, [&] { return tcRunProgramInit(tc, nullptr); });
  for (int steps = 0; steps < 5000 && !blocked; ++steps) step(1);
  ASSERT_TRUE(blocked);
  RtkIdent old = RtkFindObjectByName(TCIE_TASK_NAME);
  // program(9) also puts another program into the chain, behind stuck. That is why the last
  // request below, started at stuck, records two runs.
  EXPECT_EQ(TC_E_STATE, tcAbortInitExit(tc, program(9)));  // not the program being run
  EXPECT_EQ(TC_E_NULL, tcAbortInitExit(nullptr, nullptr));
  EXPECT_EQ(0, tcAbortInitExit(tc, stuck));
  EXPECT_EQ(TC_E_INIT_ABORTED, finish(request));

  RtkIdent fresh = RtkFindObjectByName(TCIE_TASK_NAME);
  ASSERT_NE(0u, fresh);
  EXPECT_NE(old, fresh);
  EXPECT_EQ(fresh, tc->init.task);
  // Drops the entry the stuck run made before it blocked; it would otherwise be counted with the
  // runs below.
  takeSeen();
  // Without this the next run of stuck would wait on the semaphore again.
  blocking = nullptr;
  auto again = std::async(std::launch::async, [&] { return tcRunProgramInit(tc, stuck); });
  EXPECT_EQ(0, finish(again));
  // From the given program on: it and the one after it in the chain.
  std::vector<Seen> runs = takeSeen();
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(stuck, runs[0].program);
  EXPECT_EQ(fresh, runs[0].task);
  EXPECT_EQ(fresh, runs[1].task);
}

TEST_F(TcIe, NullClassIsRefused) {
  EXPECT_EQ(TC_E_NULL, tcRunProgramInit(nullptr, nullptr));
  EXPECT_EQ(TC_E_NULL, tcRunProgramExit(nullptr, nullptr));
}
