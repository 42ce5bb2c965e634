/*
 * Checks how a task class reports its events, both to observers called directly and to a task
 * woken by event bits. The fixture makes one 10 ms class for each test. The observer tests raise
 * events by hand or through tcStart and tcStop and compare the recorded calls. The last test
 * subscribes from a task of its own and steps one cycle at a time, waiting for that task to catch
 * up.
 */
#include "kernel/koevent.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "tc_fixture.h"

namespace {

// Tests compare the whole list, so it has to be empty when one begins.
std::vector<std::string> g_calls;
void note(TcRecord*, void* argument) { g_calls.push_back(static_cast<const char*>(argument)); }

// A global, because the handle exists only after tceSubscribe returns, too late to be passed as
// the callback's argument.
tceObserver* g_selfRemoving;
void removeSelf(TcRecord*, void*) {
  g_calls.push_back("self");
  tceUnsubscribe(g_selfRemoving);
}

class TcEvents : public tctest::Tc {
 protected:
  void SetUp() override {
    bringUp();
    tctest::configureClass("TC#1", 10000, 0, 150);
    tc_ = create("TC#1");
    ASSERT_TRUE(tc_);
  }
  TcRecord* tc_ = nullptr;
};

TEST_F(TcEvents, ObserversRunInSubscriptionOrderUntilTheyLeave) {
  tceObserver* a = tceSubscribe(TCE_STARTED, tc_, note, (void*)"a");
  tceObserver* b = tceSubscribe(TCE_STARTED, tc_, note, (void*)"b");
  g_selfRemoving = tceSubscribe(TCE_STARTED, tc_, removeSelf, nullptr);
  ASSERT_TRUE(a && b && g_selfRemoving);
  EXPECT_EQ(nullptr, tceSubscribe(TCE_EVENT_COUNT, tc_, note, nullptr));
  tceRaise(tc_->events, TCE_STARTED);
  tceRaiseUnlocked(tc_->events, TCE_STARTED);
  // The first raise calls a, b and self. Self leaves during that call, so the second raise finds
  // only a and b.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "self", "a", "b"}), g_calls);
  tceUnsubscribe(a);
  tceUnsubscribe(b);
  // The flag drops only when the last observer has gone; self left earlier.
  EXPECT_EQ(0, tc_->events->events[TCE_STARTED].hasObservers);
  g_calls.clear();
  tceRaise(tc_->events, TCE_STARTED);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(TcEvents, StartAndStopRaiseTheirEvents) {
  ASSERT_NE(nullptr, tceSubscribe(TCE_STARTED, tc_, note, (void*)"started"));
  ASSERT_NE(nullptr, tceSubscribe(TCE_STOPPED, tc_, note, (void*)"stopped"));
  ASSERT_EQ(0, tcStart(tc_));
  ASSERT_EQ(0, tcStop(tc_));
  EXPECT_EQ((std::vector<std::string>{"started", "stopped"}), g_calls);
}

// A runtime-event subscription to the cycle start of class 1 wakes the
// subscriber once per cycle, starts the class, and RaiseKoEvent never
// reaches it.
TEST_F(TcEvents, RuntimeEventOfTheCycleStartWakesItsTask) {
  ASSERT_EQ(0, tcSyncStartClass(tc_));
  EXPECT_EQ(0, tcGetState(tc_)) << "no programs yet";
  // The task works on this local through a pointer, so it must be deleted before the test returns.
  struct Waiter {
    KoEventSubscription* sub = nullptr;
    uint16_t priority = 0;
    std::atomic<int> wakes{0};
    std::atomic<bool> ready{false};
  } waiter;
  RtkIdent task = 0;
  ASSERT_EQ(0, RtkCreateTask(
                   "tcWaiter", 100, 0, 65536, 0,
                   [](void* arg) {
                     auto* w = static_cast<Waiter*>(arg);
                     w->sub = SubscribeTaskclassKoEvent(1, 1, 0, 0x4, &w->priority);
                     // Set last: once the test sees ready, sub and priority have been written.
                     w->ready = true;
                     for (;;) {
                       uint16_t bits = 0;
                       RtkReceiveTaskEvent(0, 0x4, 0, RTK_WAIT_FOREVER, &bits);
                       w->wakes.fetch_add(1);
                     }
                   },
                   &waiter, &task));
  while (!waiter.ready) RtkSleepTaskUsec(1000);
  ASSERT_NE(nullptr, waiter.sub);
  EXPECT_EQ(187u, waiter.priority) << "cyclic priority 150 + 37";
  EXPECT_EQ(1, tcGetState(tc_)) << "the subscription asked for the class to run";
  // Raised before the first step, so a wake-up caused by it would show as a surplus in the counts
  // below.
  RaiseKoEvent(0x101);
  // One cycle at a time: event bits that arrive before the waiter took the
  // last ones would merge.
  for (int cycle = 1; cycle <= 3; ++cycle) {
    step(10);
    // The waiter runs in its own task and may lag behind step(), so poll for a limited time before
    // comparing.
    for (int i = 0; i < 5000 && waiter.wakes.load() < cycle; ++i) RtkSleepTaskUsec(1000);
    EXPECT_EQ(cycle, waiter.wakes.load());
  }
  EXPECT_EQ(nullptr, SubscribeTaskclassKoEvent(2, 1, task, 0x4, nullptr)) << "no class 2";
  UnsubscribeKoEvent(waiter.sub);
  EXPECT_EQ(0, tc_->events->events[TCE_INPUT_DONE].hasObservers);
  RtkDeleteTask(task);
}

}  // namespace
