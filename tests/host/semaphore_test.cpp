/*
 * Checks how a wait ends: by its timeout, at once when the timeout is zero, or by a post from
 * another thread.
 */
#include "host/host_clock.h"
#include "host/host_semaphore.h"

#include <gtest/gtest.h>

#include <thread>

TEST(HostSemaphore, TimedWaitExpiresAfterTheTimeout) {
  HostSemaphore* s = hostSemCreate(0);
  ASSERT_NE(s, nullptr);
  uint64_t t0 = hostMonotonicNs();
  EXPECT_FALSE(hostSemWait(s, 2000));
  // The timeout of 2000 microseconds is 2000000 ns; a loaded host may wake late, so there is no
  // upper bound.
  EXPECT_GE(hostMonotonicNs() - t0, 2000000u);
  hostSemDestroy(s);
}

TEST(HostSemaphore, ZeroTimeoutTakesOnlyWhatIsThere) {
  HostSemaphore* s = hostSemCreate(1);
  EXPECT_TRUE(hostSemWait(s, 0));
  EXPECT_FALSE(hostSemWait(s, 0));
  hostSemDestroy(s);
}

TEST(HostSemaphore, PostFromAnotherThreadWakesAWaiter) {
  HostSemaphore* s = hostSemCreate(0);
  std::thread poster([s] {
    hostSleepUs(1000);
    hostSemPost(s);
  });
  EXPECT_TRUE(hostSemWait(s, kHostWaitForever));
  poster.join();
  hostSemDestroy(s);
}
