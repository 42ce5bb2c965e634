// The flush task of each logbook: when its writes reach NV memory, the
// notification after each wake-up, and the flush at shutdown. The simulated
// clock is set by hand, so a flush interval passes without waiting for it.
#include <mutex>
#include <utility>
#include <vector>

#include "evlog_store_fixture.h"
#include "support/time_record.h"

namespace {

constexpr int64_t kStart = 1750000000;

std::mutex g_seenLock;
std::vector<std::pair<uintptr_t, uintptr_t>> g_seen;

void onWritten(konotInfo* info, void*) {
  std::lock_guard g(g_seenLock);
  g_seen.emplace_back(konotInfoGetLogHandle(info), konotInfoGetLogData(info));
}

class EvlogFlushTaskTest : public EvlogStoreTest {
 protected:
  void SetUp() override {
    clock_.setUnixTime(kStart);
    EvlogStoreTest::SetUp();
    ASSERT_NE(nullptr, konotHookAdd(20, onWritten, nullptr));
  }

  // Whether a notification told of the logbook's newest record `id`.
  static bool notified(EventLogHandle h, uint32_t id) {
    std::lock_guard g(g_seenLock);
    for (const auto& [handle, last] : g_seen)
      if (handle == h && last == id) return true;
    return false;
  }

  testsupport::ScopedTimeRecord clock_;
};

TEST_F(EvlogFlushTaskTest, TheSystemLogbookIsFlushedAtEveryWakeUpAndAnotherOnlyOncePerInterval) {
  EventLogHandle sys = 0, other = 0;
  ASSERT_EQ(0, eventLogCreate("$kologsys", 8192, 0, &sys));
  ASSERT_EQ(0, eventLogCreate("$other", 8192, 0, &other));
  // Each creation's first record woke its task.
  ASSERT_TRUE(eventually([&] { return notified(sys, 1) && notified(other, 1); }));
  EXPECT_TRUE(eventually([&] { return flushedToDevice(sys); }));
  EXPECT_EQ(0u, storedControl(other).LastId);

  ASSERT_EQ(0, KoLogWrite(sys, 1, 10, nullptr, 0, "system"));
  ASSERT_TRUE(eventually([&] { return notified(sys, 2); }));
  EXPECT_TRUE(eventually([&] { return storedControl(sys).LastId == 2 && flushedToDevice(sys); }));

  // The notification follows the task's decision: nothing was asked of
  // the NV flusher for the other logbook before its interval is over.
  clock_.setUnixTime(kStart + 59);
  ASSERT_EQ(0, KoLogWrite(other, 1, 20, nullptr, 0, "not yet"));
  ASSERT_TRUE(eventually([&] { return notified(other, 2); }));
  EXPECT_EQ(0u, storedControl(other).LastId);

  clock_.setUnixTime(kStart + 60);
  ASSERT_EQ(0, KoLogWrite(other, 1, 21, nullptr, 0, "due"));
  EXPECT_TRUE(eventually([&] { return storedControl(other).LastId == 3 && flushedToDevice(other); }));

  // Due again an interval after that flush, or at once when the clock was
  // set back by more than the interval.
  ASSERT_EQ(0, KoLogWrite(other, 1, 22, nullptr, 0, "waits again"));
  ASSERT_TRUE(eventually([&] { return notified(other, 4); }));
  EXPECT_EQ(3u, storedControl(other).LastId);
  clock_.setUnixTime(kStart - 3600);
  ASSERT_EQ(0, KoLogWrite(other, 1, 23, nullptr, 0, "clock set back"));
  EXPECT_TRUE(eventually([&] { return storedControl(other).LastId == 5 && flushedToDevice(other); }));
}

TEST_F(EvlogFlushTaskTest, TheShutdownClosesEveryLogbookAndFlushesWhatWaitsForItsInterval) {
  EventLogHandle user = 0, ram = 0;
  ASSERT_EQ(0, eventLogCreate("$user", 8192, 1, &user));
  ASSERT_EQ(0, eventLogCreate("$ram", 8192, 3, &ram));
  ASSERT_EQ(0, KoLogWrite(user, 1, 30, nullptr, 0, "pending"));
  ASSERT_TRUE(eventually([&] { return notified(user, 2); }));
  EXPECT_EQ(0u, storedControl(user).LastId);
  eventLogClose();
  EXPECT_EQ(31244, KoLogWrite(user, 1, 31, nullptr, 0, "after the close"));
  EXPECT_EQ(31244, KoLogWrite(ram, 1, 31, nullptr, 0, "after the close"));
  EXPECT_TRUE(eventually([&] { return storedControl(user).LastId == 2 && flushedToDevice(user); }));
}

}  // namespace
