#include "kernel/koevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "host/host_clock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kWaitUs = 5000000;

class KoEvent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RtkKernelInit(); }
};

template <typename Cond>
bool eventually(Cond cond) {
  for (int i = 0; i < 5000 && !cond(); ++i) hostSleepUs(1000);
  return cond();
}

// A task that subscribes itself (task 0) to `id` and then waits for any of
// `waitMask`; it reports every bit pending when it wakes.
struct Subscriber {
  uint32_t id;
  uint16_t bits;
  uint16_t waitMask;
  std::atomic<KoEventSubscription*> subscription{nullptr};
  std::atomic<bool> subscribed{false};
  std::atomic<bool> done{false};
  std::atomic<RtkStatus> status{0xFFFF};
  std::atomic<uint16_t> received{0};
  RtkIdent task = 0;
};

void subscriberTask(void* arg) {
  auto* s = static_cast<Subscriber*>(arg);
  s->subscription = SubscribeKoEvent(s->id, 0, s->bits);
  s->subscribed = true;
  uint16_t bits = 0;
  s->status = RtkReceiveTaskEvent(0, s->waitMask, 0, kWaitUs, &bits);
  s->received = bits;
  s->done = true;
}

void start(Subscriber* s, const char* name) {
  ASSERT_EQ(RtkCreateTask(name, 100, 16384, 0, 0, subscriberTask, s, &s->task), RTK_OK);
  ASSERT_TRUE(eventually([&] { return s->subscribed.load(); }));
  ASSERT_NE(s->subscription.load(), nullptr);
}

TEST_F(KoEvent, OneRaiseReachesEverySubscribedTask) {
  Subscriber first{4, 0x0001, 0x0001}, second{4, 0x0100, 0x0100};
  start(&first, "koevSub1");
  start(&second, "koevSub2");
  EXPECT_EQ(RaiseKoEvent(4), 0);
  ASSERT_TRUE(eventually([&] { return first.done && second.done; }));
  EXPECT_EQ(first.status, RTK_OK);
  EXPECT_EQ(first.received, 0x0001);
  EXPECT_EQ(second.status, RTK_OK);
  EXPECT_EQ(second.received, 0x0100);
  UnsubscribeKoEvent(first.subscription);
  UnsubscribeKoEvent(second.subscription);
}

TEST_F(KoEvent, UnsubscribedTaskGetsNoBitsAndOtherIdsAreSeparate) {
  // Subscribed to 4 (bit 0x1) by itself; the test adds id 9 (bit 0x2) for
  // the same task and takes the subscription to 4 away again.
  Subscriber s{4, 0x0001, 0x0003};
  start(&s, "koevUnsub");
  KoEventSubscription* nine = SubscribeKoEvent(9, s.task, 0x0002);
  ASSERT_NE(nine, nullptr);
  UnsubscribeKoEvent(s.subscription);
  RaiseKoEvent(4);
  RaiseKoEvent(5);
  EXPECT_FALSE(s.done) << "nothing subscribed is left for ids 4 and 5";
  // Raising is synchronous: a bit from event 4 would be pending already
  // when event 9 wakes the task, and it reports every pending bit.
  RaiseKoEvent(9);
  ASSERT_TRUE(eventually([&] { return s.done.load(); }));
  EXPECT_EQ(s.status, RTK_OK);
  EXPECT_EQ(s.received, 0x0002);
  UnsubscribeKoEvent(nine);
  UnsubscribeKoEvent(nullptr);
}

TEST_F(KoEvent, CallerThatIsNoTaskCannotSubscribeItself) {
  ASSERT_EQ(RtkGetCurrentTaskIdent(), 0u);
  EXPECT_EQ(SubscribeKoEvent(4, 0, 0x0001), nullptr);
}

TEST_F(KoEvent, TaskClassEventFlagOtherThanStartOrEndIsRefused) {
  uint16_t priority = 0xBEEF;
  EXPECT_EQ(SubscribeTaskclassKoEvent(5, 3, 0, 0x0001, &priority), nullptr);
  EXPECT_EQ(SubscribeTaskclassKoEvent(5, 0, 0, 0x0001, &priority), nullptr);
  EXPECT_EQ(priority, 0xBEEF);
}

}  // namespace
