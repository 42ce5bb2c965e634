/*
 * Checks kernel timers in two ways: most tests put a fake host timer service underneath and
 * inspect the starts and stops it receives, while the last two let the default host service run in
 * real time. The fixture gives timers a callback that counts into `fires_` and remembers their
 * idents for clean-up. Calls go from the `Rtk` timer functions through the installed host
 * operations, so the fake must be in place before a timer is started.
 */
#include "kernel/rtk_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/host_clock.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_timer_host.h"

namespace {

// A host timer service that records what the kernel asks of it.
struct FakeHost {
  struct Start {
    uint32_t periodMs;
    HostTimerKind kind;
    HostTimerCallback callback;
    void* argument;
  };
  std::vector<Start> starts;
  std::vector<HostTimerId> stops;
  // Makes `fakeStart` answer 0, which the kernel takes as a refusal.
  bool refuse = false;
  // Starts at a fixed non-zero number, so tests can predict the ids: 100, 101, 102.
  HostTimerId nextId = 100;
} g_fake;

// The request is recorded even when it is refused, and a refusal uses up no id.
HostTimerId fakeStart(uint32_t periodMs, HostTimerKind kind, HostTimerCallback callback, void* argument) {
  g_fake.starts.push_back({periodMs, kind, callback, argument});
  return g_fake.refuse ? 0 : g_fake.nextId++;
}
bool fakeStop(HostTimerId id) {
  g_fake.stops.push_back(id);
  return true;
}
constexpr RtkTimerHostOps kFakeOps = {fakeStart, fakeStop};

// The addition is atomic so that a test can poll the count while a host timer is firing.
void count(void* argument) { static_cast<std::atomic<uint32_t>*>(argument)->fetch_add(1); }

class KernelTimer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A function-local static is initialised once per process, so the kernel is not initialised
    // again if the suite set-up is repeated.
    static bool up = (RtkKernelInit(), true);
    (void)up;
  }
  // Timers are deleted before the host operations are reset, so a stop goes to the service that
  // issued the id. In the other order, a fake id such as 100 would reach the default service.
  // Deleting here also comes before `fires_` is destroyed, which the callback writes to.
  void TearDown() override {
    for (RtkIdent id : created_) RtkDeleteTimer(id);
    rtkTimerSetHostOps(nullptr);
  }
  void useFakeHost() {
    // A fresh object clears the records and `refuse`, and brings the ids back to 100.
    g_fake = FakeHost{};
    rtkTimerSetHostOps(&kFakeOps);
  }
  RtkIdent create(const char* name = nullptr) {
    RtkIdent id = 0;
    // `EXPECT`, because a gtest `ASSERT` returns without a value and does not compile in a
    // function that returns an ident.
    EXPECT_EQ(RtkCreateTimer(name, 100, 0, count, &fires_, &id), RTK_OK);
    created_.push_back(id);
    return id;
  }

  std::atomic<uint32_t> fires_{0};
  std::vector<RtkIdent> created_;
};

TEST_F(KernelTimer, CreateChecksItsArguments) {
  RtkIdent id = 0;
  EXPECT_EQ(RtkCreateTimer("t", 100, 0, nullptr, nullptr, &id), RTK_E_TIMER_ARGUMENT);
  EXPECT_EQ(RtkCreateTimer("t", 100, 0, count, nullptr, nullptr), RTK_E_TIMER_ARGUMENT);
  // The second argument is refused at 0 and at 256, while 100 passes in the other calls.
  EXPECT_EQ(RtkCreateTimer("t", 0, 0, count, nullptr, &id), 25010);
  EXPECT_EQ(RtkCreateTimer("t", 256, 0, count, nullptr, &id), 25010);
  create("TimerA");
  EXPECT_EQ(RtkCreateTimer("TimerA", 100, 0, count, nullptr, &id), RTK_E_NAME_IN_USE);
  create();
  create();  // any number of unnamed timers
}

TEST_F(KernelTimer, OperationsLookTheTimerUp) {
  EXPECT_EQ(RtkStartTimer(0, 1000, 0), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(RtkStopTimer(0x00FFFFFFu), RTK_E_IDENT_UNKNOWN);
  // A live ident of another object kind gives the wrong-type error, distinct from the
  // unknown-ident error for idents that were never issued or are already deleted.
  RtkIdent semaphore = 0;
  ASSERT_EQ(RtkCreateSemaphore(nullptr, 1, &semaphore), RTK_OK);
  EXPECT_EQ(RtkStartTimer(semaphore, 1000, 0), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkDeleteTimer(semaphore), RTK_E_WRONG_TYPE);
  RtkDeleteSemaphore(semaphore);
  RtkIdent id = create();
  ASSERT_EQ(RtkDeleteTimer(id), RTK_OK);
  // The test has deleted the timer itself, so `TearDown` must not delete it again.
  created_.clear();
  EXPECT_EQ(RtkStartTimer(id, 1000, 0), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(RtkDeleteTimer(id), RTK_E_IDENT_UNKNOWN);
}

TEST_F(KernelTimer, PeriodZeroOrForeverIsRefused) {
  useFakeHost();
  RtkIdent id = create();
  EXPECT_EQ(RtkStartTimer(id, 0, 0), RTK_E_TIMER_PERIOD);
  EXPECT_EQ(RtkStartTimer(id, 0xFFFFFFFFu, 0), RTK_E_TIMER_PERIOD);
  // Both periods are turned down before the host is asked for anything.
  EXPECT_TRUE(g_fake.starts.empty());
}

// Whole division by 1000: 1999 us gives 1 ms and 999 us gives 0. The kernel passes that 0 on, and
// the start succeeds here because the fake accepts it.
TEST_F(KernelTimer, PeriodIsTruncatedToWholeMilliseconds) {
  useFakeHost();
  RtkIdent id = create();
  const struct {
    uint32_t periodUs, periodMs;
  } cases[] = {{1500, 1}, {1000, 1}, {1999, 1}, {2000, 2}, {10000, 10}, {999, 0}};
  for (const auto& c : cases) {
    g_fake.starts.clear();
    ASSERT_EQ(RtkStartTimer(id, c.periodUs, 0), RTK_OK) << c.periodUs;
    ASSERT_EQ(g_fake.starts.size(), 1u);
    EXPECT_EQ(g_fake.starts[0].periodMs, c.periodMs) << c.periodUs;
    EXPECT_EQ(g_fake.starts[0].kind, HostTimerKind::Periodic);
    // Fires the recorded callback by hand, once for each of the six cases, hence the count of 6
    // below.
    g_fake.starts[0].callback(g_fake.starts[0].argument);
  }
  EXPECT_EQ(fires_.load(), 6u) << "the host timer calls the timer's own callback and argument";
}

TEST_F(KernelTimer, RestartAndStopLeaveOneHostTimerAtMost) {
  useFakeHost();
  RtkIdent id = create();
  ASSERT_EQ(RtkStartTimer(id, 5000, 0), RTK_OK);  // host timer 100
  ASSERT_EQ(RtkStartTimer(id, 2000, 0), RTK_OK);  // host timer 101
  EXPECT_EQ(g_fake.stops, std::vector<HostTimerId>{100}) << "the first timer would run on unstoppable";
  ASSERT_EQ(RtkStopTimer(id), RTK_OK);
  // The second stop succeeds but sends nothing to the host, so 101 appears once in the list.
  ASSERT_EQ(RtkStopTimer(id), RTK_OK);
  EXPECT_EQ(g_fake.stops, (std::vector<HostTimerId>{100, 101}));
  ASSERT_EQ(RtkStartTimer(id, 2000, 0), RTK_OK);  // host timer 102
  ASSERT_EQ(RtkDeleteTimer(id), RTK_OK);
  created_.clear();
  EXPECT_EQ(g_fake.stops, (std::vector<HostTimerId>{100, 101, 102})) << "delete stops a running timer";
}

TEST_F(KernelTimer, RefusedHostTimerIsAnErrorAndLeavesNothingRunning) {
  useFakeHost();
  RtkIdent id = create();
  ASSERT_EQ(RtkStartTimer(id, 5000, 0), RTK_OK);  // host timer 100
  g_fake.refuse = true;
  // The restart stops host timer 100 before asking for a new one. After the refusal no host id is
  // held, so the later stop succeeds without a second host call.
  EXPECT_EQ(RtkStartTimer(id, 5000, 0), RTK_E_NO_RESOURCE);
  EXPECT_EQ(g_fake.stops, std::vector<HostTimerId>{100}) << "the earlier timer is not left running";
  ASSERT_EQ(RtkStopTimer(id), RTK_OK);
  EXPECT_EQ(g_fake.stops.size(), 1u) << "nothing was running to stop";
}

TEST_F(KernelTimer, HostRefusesPeriodsBelowOneMillisecond) {
  RtkIdent id = create();
  // 500 us truncates to 0 ms, which the default host service refuses and the kernel reports as a
  // missing resource.
  EXPECT_EQ(RtkStartTimer(id, 500, 0), RTK_E_NO_RESOURCE);
  hostSleepUs(20000);
  EXPECT_EQ(fires_.load(), 0u);
}

TEST_F(KernelTimer, PeriodOf1500UsFiresEveryMillisecond) {
  RtkIdent id = create("Ms");
  const uint64_t start = hostMonotonicNs();
  ASSERT_EQ(RtkStartTimer(id, 1500, 0), RTK_OK);
  // Ten seconds bounds the wait, so a timer that never fires fails the test instead of hanging it.
  const uint64_t deadline = start + 10'000'000'000ull;
  while (fires_.load() < 100 && hostMonotonicNs() < deadline) hostSleepUs(1000);
  const uint64_t elapsedNs = hostMonotonicNs() - start;
  ASSERT_GE(fires_.load(), 100u) << "the timer did not keep firing";
  ASSERT_EQ(RtkStopTimer(id), RTK_OK);
  // A 1 ms schedule reaches its 100th expiry no earlier than 100 ms.
  EXPECT_GE(elapsedNs, 95'000'000ull);
  // Sampled after the stop has returned. The 20 ms that follow span about 20 periods, enough for a
  // timer still running to show itself.
  const uint32_t afterStop = fires_.load();
  hostSleepUs(20000);
  EXPECT_EQ(fires_.load(), afterStop) << "the callback ran after RtkStopTimer returned";
}

}  // namespace
