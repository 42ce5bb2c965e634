/*
 * Checks the counting semaphores, the critical sections and the interrupt lock through their
 * public calls. The semaphore cases keep comparing the count the kernel reports with the units
 * that acquires and releases really moved, so a drift between the two fails. The threaded cases
 * rest on exact totals: a unit taken twice or lost, or two threads inside one section, changes a
 * sum that is checked after the workers are joined. Idents returned by the create calls tie the
 * steps of a case together, and the fixture starts the kernel before each case that uses it.
 */
#include "kernel/rtk_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "support/test_seed.h"

namespace {

using Clock = std::chrono::steady_clock;

class RtkLock : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no case goes on with a kernel
  // that did not start.
  void SetUp() override { ASSERT_EQ(0, RtkKernelInit()); }
};

// Reads the current count alone; the null arguments leave out the maximum and the number of
// waiters. The odd start value makes a call that answers without writing the count fail in the
// caller's comparison as well. EXPECT is used because ASSERT cannot return from a function that
// yields a value.
uint32_t countOf(RtkIdent sem) {
  uint32_t count = 0xDEADBEEF;
  EXPECT_EQ(RTK_OK, RtkGetSemaphoreInfo(sem, nullptr, &count, nullptr));
  return count;
}

TEST(RtkUsecToMs, RoundsUpAndKeepsTheSpecialValues) {
  // The division by 1000 rounds up, so 1001 us gives 2 ms. 0xFFFFFFFE is 4294967294 us and must
  // give 4294968; adding 999 to it in 32 bits would wrap to 997 and give 0. Zero and
  // RTK_WAIT_FOREVER pass through unchanged.
  const struct {
    uint32_t us, ms;
  } cases[] = {{0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {1500, 2}, {2000, 2},
               {0xFFFFFFFE, 4294968}, {RTK_WAIT_FOREVER, RTK_WAIT_FOREVER}};
  for (auto c : cases) EXPECT_EQ(c.ms, RtkUsecToMs(c.us)) << c.us;
}

TEST_F(RtkLock, SemaphoreCreationErrors) {
  RtkIdent id = 0;
  // Four different faults share one code: no place for the ident, a count of zero, an initial
  // count of 3 above the maximum of 2, and a maximum one above the largest signed 32-bit value.
  EXPECT_EQ(RTK_E_SEM_CREATE, RtkCreateSemaphore("a", 1, nullptr));
  EXPECT_EQ(RTK_E_SEM_CREATE, RtkCreateSemaphore("a", 0, &id));
  EXPECT_EQ(RTK_E_SEM_CREATE, RtkCreateSemaphoreEx("a", 3, 2, &id));
  EXPECT_EQ(RTK_E_SEM_CREATE, RtkCreateSemaphoreEx("a", 0, 0x80000000u, &id));
  // None of the refused creations kept the name or published anything.
  ASSERT_EQ(RTK_OK, RtkCreateSemaphore("a", 1, &id));
  // Starts non-zero, so the 0 expected below has to be written by the call.
  RtkIdent next = 1;
  ASSERT_EQ(RTK_OK, RtkGetNextIdent(id, &next));
  // Zero ends the iteration, so the semaphore just made is the only published object. This needs a
  // pool with no objects left over from another case.
  EXPECT_EQ(0u, next);

  RtkIdent cs = 0, sem = 0;
  ASSERT_EQ(RTK_OK, RtkCreateCriticalSection("shared", &cs));
  // Names are shared by all kinds tried here: a semaphore cannot take the name of a critical
  // section, nor the other way round.
  EXPECT_EQ(RTK_E_NAME_IN_USE, RtkCreateSemaphore("shared", 1, &sem));
  EXPECT_EQ(RTK_E_NAME_IN_USE, RtkCreateCriticalSection("a", &cs));
}

TEST_F(RtkLock, ReleaseAboveTheMaximumIsRefusedAndChangesNothing) {
  RtkIdent sem = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphore("one", 1, &sem));
  // This create call uses its 1 as initial count and as maximum, so the semaphore starts full and
  // the first release is already one too many.
  EXPECT_EQ(RTK_E_SEM_OVERFLOW, RtkReleaseSemaphore(sem));
  EXPECT_EQ(1u, countOf(sem));
  ASSERT_EQ(RTK_OK, RtkAcquireSemaphore(sem, 0));
  EXPECT_EQ(0u, countOf(sem));
  // The refused release never reached the host: only one unit ever existed.
  EXPECT_EQ(RTK_E_TIMEOUT, RtkAcquireSemaphore(sem, 0));
  // Taking the unit made room for exactly one release: the count goes 1, 0, 1, and the next
  // release is refused again.
  EXPECT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  EXPECT_EQ(RTK_E_SEM_OVERFLOW, RtkReleaseSemaphore(sem));
  EXPECT_EQ(1u, countOf(sem));
}

TEST_F(RtkLock, CountFollowsReleasesAndAcquires) {
  RtkIdent sem = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphoreEx(nullptr, 0, 10, &sem));
  for (int n = 0; n < 3; ++n) ASSERT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  for (int n = 0; n < 2; ++n) ASSERT_EQ(RTK_OK, RtkAcquireSemaphore(sem, 0));
  // The preset 7 shows that the zero waiters are really written. Three releases less two acquires
  // leave a count of 1.
  uint32_t maximum = 0, count = 0, waiting = 7;
  ASSERT_EQ(RTK_OK, RtkGetSemaphoreInfo(sem, &maximum, &count, &waiting));
  EXPECT_EQ(10u, maximum);
  EXPECT_EQ(1u, count);
  EXPECT_EQ(0u, waiting);
}

TEST_F(RtkLock, AcquireTimesOutAfterTheRoundedWait) {
  RtkIdent sem = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphoreEx(nullptr, 0, 1, &sem));
  // With timeout 0 the call polls: it takes a unit if there is one and otherwise answers the
  // timeout code.
  EXPECT_EQ(RTK_E_TIMEOUT, RtkAcquireSemaphore(sem, 0));
  // 1500 us waits 2 ms: rounded up, never down.
  for (uint32_t us : {2000u, 1500u}) {
    // The clock is read before the call and only a lower bound is checked, because the scheduler
    // may delay the return by any amount.
    auto t0 = Clock::now();
    EXPECT_EQ(RTK_E_TIMEOUT, RtkAcquireSemaphore(sem, us)) << us;
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(2)) << us;
  }
  // A timed-out waiter leaves no trace in the count.
  EXPECT_EQ(0u, countOf(sem));
  // With a maximum of 1, one release must fit and the next must not, which shows that the
  // timed-out waits did not shift the count below its reported 0.
  EXPECT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  EXPECT_EQ(RTK_E_SEM_OVERFLOW, RtkReleaseSemaphore(sem));
}

TEST_F(RtkLock, ReleaseWakesAWaiterOnAnotherThread) {
  RtkIdent sem = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphoreEx("wake", 0, 1, &sem));
  std::atomic<RtkStatus> got{0xFFFF};
  std::thread waiter([&] { got = RtkAcquireSemaphore(sem, RTK_WAIT_FOREVER); });
  // Makes it likely that the waiter already blocks when the release comes. If it does not yet, its
  // acquire finds the unit and the case still passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  waiter.join();
  EXPECT_EQ(RTK_OK, got.load());
  // The released unit went to the waiter, so nothing is left in the count.
  EXPECT_EQ(0u, countOf(sem));
}

// Producers release as fast as the maximum allows while consumers take with
// short timeouts; every accepted release must be taken exactly once.
TEST_F(RtkLock, UnitsAreConservedUnderContention) {
  RtkIdent sem = 0;
  // The maximum of 2 is below the number of producers, so releases often meet a full semaphore and
  // the refusal path races with the acquires.
  ASSERT_EQ(RTK_OK, RtkCreateSemaphoreEx(nullptr, 0, 2, &sem));
  constexpr int kProducers = 3, kConsumers = 3, kEach = 2000;
  std::atomic<int> released{0}, taken{0}, producing{kProducers};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&] {
      // Only an accepted release advances n, so each producer places 2000 units however often it
      // is refused.
      for (int n = 0; n < kEach;) {
        RtkStatus st = RtkReleaseSemaphore(sem);
        if (st == RTK_OK) {
          ++released;
          ++n;
        } else if (st == RTK_E_SEM_OVERFLOW) {
          std::this_thread::yield();
        } else {
          ADD_FAILURE() << "release answered " << st;
          break;
        }
      }
      // Also reached after the break on a failure; otherwise the consumers would never see
      // producing drop to zero and the joins would hang.
      --producing;
    });
  for (int c = 0; c < kConsumers; ++c)
    threads.emplace_back([&] {
      // Units can remain after the last producer has ended, hence the look at the count too.
      // Another consumer may take that unit first; the 1 ms timeout then brings this one back to
      // the condition.
      while (producing.load() > 0 || countOf(sem) > 0) {
        RtkStatus st = RtkAcquireSemaphore(sem, 1000);
        if (st == RTK_OK) {
          ++taken;
        } else if (st != RTK_E_TIMEOUT) {
          ADD_FAILURE() << "acquire answered " << st;
          break;
        }
      }
    });
  for (auto& t : threads) t.join();
  while (RtkAcquireSemaphore(sem, 0) == RTK_OK) ++taken;
  // 3 producers times 2000 units give 6000 accepted releases, and taken has to match after the
  // loop above has emptied the semaphore.
  EXPECT_EQ(kProducers * kEach, released.load());
  EXPECT_EQ(released.load(), taken.load());
  EXPECT_EQ(0u, countOf(sem));
  ASSERT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  EXPECT_EQ(1u, countOf(sem));
}

// Releases land at random moments among the consumers' 1 ms timeouts:
// whatever the interleaving, each unit is taken exactly once and the count
// ends true (a timed-out waiter must withdraw from it).
TEST_F(RtkLock, ReleasesRacingTimeoutsLoseNoUnit) {
  RtkIdent sem = 0;
  // The maximum of 1000 is above the 600 releases, so none can be refused even if the consumers
  // take nothing meanwhile.
  ASSERT_EQ(RTK_OK, RtkCreateSemaphoreEx(nullptr, 0, 1000, &sem));
  constexpr int kConsumers = 6, kReleases = 600;
  std::atomic<int> taken{0};
  std::atomic<bool> producing{true};
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&] {
      while (producing.load()) {
        RtkStatus st = RtkAcquireSemaphore(sem, 1000);
        if (st == RTK_OK) {
          ++taken;
        } else if (st != RTK_E_TIMEOUT) {
          ADD_FAILURE() << "acquire answered " << st;
          break;
        }
      }
    });
  std::mt19937 rng(testsupport::testSeed(0x5E4A));
  for (int n = 0; n < kReleases; ++n) {
    // Pauses of 0 to 1199 us lie on both sides of the consumers' 1000 us timeout, so releases fall
    // before, near and after the expiry of a wait.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1200));
    ASSERT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  }
  producing = false;
  // Consumers leave without emptying the semaphore, so the loop after the joins collects what
  // remains before the total is compared.
  for (auto& t : consumers) t.join();
  while (RtkAcquireSemaphore(sem, 0) == RTK_OK) ++taken;
  EXPECT_EQ(kReleases, taken.load());
  EXPECT_EQ(0u, countOf(sem));
  // No withdrawn waiter is still counted: a release shows as one unit.
  ASSERT_EQ(RTK_OK, RtkReleaseSemaphore(sem));
  EXPECT_EQ(1u, countOf(sem));
}

TEST_F(RtkLock, DeletedSemaphoreIsGone) {
  RtkIdent sem = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphore("gone", 1, &sem));
  ASSERT_EQ(RTK_OK, RtkDeleteSemaphore(sem));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkAcquireSemaphore(sem, 0));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkGetSemaphoreInfo(sem, nullptr, nullptr, nullptr));
  RtkIdent again = 0;
  // Deletion also frees the name for a new object.
  EXPECT_EQ(RTK_OK, RtkCreateSemaphore("gone", 1, &again));
}

TEST_F(RtkLock, CriticalSectionCreationAndDeletion) {
  EXPECT_EQ(RTK_E_CS_NULL_OUTPUT, RtkCreateCriticalSection("cs", nullptr));
  RtkIdent cs = 0;
  ASSERT_EQ(RTK_OK, RtkCreateCriticalSection("cs", &cs));
  ASSERT_EQ(RTK_OK, RtkDeleteCriticalSection(cs));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkEnterCriticalSection(cs));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkLeaveCriticalSection(cs));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkDeleteCriticalSection(cs));
}

TEST_F(RtkLock, CriticalSectionIsRecursiveForItsHolder) {
  RtkIdent cs = 0;
  ASSERT_EQ(RTK_OK, RtkCreateCriticalSection(nullptr, &cs));
  ASSERT_EQ(RTK_OK, RtkEnterCriticalSection(cs));
  ASSERT_EQ(RTK_OK, RtkEnterCriticalSection(cs));
  std::atomic<bool> entered{false};
  std::thread other([&] {
    RtkEnterCriticalSection(cs);
    entered = true;
    RtkLeaveCriticalSection(cs);
  });
  // The holder entered twice, so this leave only takes the depth from 2 to 1 and the other thread
  // must stay outside. The pause gives it time to get in wrongly.
  ASSERT_EQ(RTK_OK, RtkLeaveCriticalSection(cs));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load()) << "one leave of two released the section";
  ASSERT_EQ(RTK_OK, RtkLeaveCriticalSection(cs));
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST_F(RtkLock, CriticalSectionExcludesOtherThreads) {
  RtkIdent cs = 0;
  ASSERT_EQ(RTK_OK, RtkCreateCriticalSection("excl", &cs));
  constexpr int kThreads = 4, kEach = 20000;
  long counter = 0;  // deliberately not atomic: only the section protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int n = 0; n < kEach; ++n) {
        RtkEnterCriticalSection(cs);
        long v = counter;
        // Keeps the compiler from merating the read and the write into one addition. Two threads
        // inside the section at once would then overwrite each other's step and the total would
        // fall short of 80000.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        counter = v + 1;
        RtkLeaveCriticalSection(cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(long{kThreads} * kEach, counter);
}

TEST_F(RtkLock, InterruptLockNestsAndExcludes) {
  RtkDisableInterrupts();
  // The same thread already holds the lock through RtkDisableInterrupts, so the answer 0 shows
  // that the two call pairs nest instead of blocking each other.
  EXPECT_EQ(0, sysLock());
  sysUnlock();
  EXPECT_EQ(0, RtkEnableInterrupts());

  constexpr int kThreads = 4, kEach = 20000;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEach; ++n) {
        // Odd threads use one pair of calls and even threads the other, so the exact total holds
        // only if both pairs exclude each other.
        if (t % 2) RtkDisableInterrupts();
        else sysLock();
        long v = counter;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        counter = v + 1;
        if (t % 2) RtkEnableInterrupts();
        else sysUnlock();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(long{kThreads} * kEach, counter);
}

}  // namespace
