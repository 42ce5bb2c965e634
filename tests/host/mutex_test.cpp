/*
 * Checks that the owner may lock again and that another thread gets the mutex only after as many
 * unlocks as locks.
 */
#include "host/host_mutex.h"

#include <gtest/gtest.h>

#include <thread>

TEST(HostMutex, OwnerMayLockAgainOthersMustWait) {
  HostMutex* m = hostMutexCreate();
  ASSERT_NE(m, nullptr);
  hostMutexLock(m);
  EXPECT_TRUE(hostMutexTryLock(m));
  bool otherGot = true;
  // On the owner's thread this try would succeed.
  std::thread([&] { otherGot = hostMutexTryLock(m); }).join();
  EXPECT_FALSE(otherGot);
  hostMutexUnlock(m);
  hostMutexUnlock(m);
  std::thread([&] {
    otherGot = hostMutexTryLock(m);
    if (otherGot) hostMutexUnlock(m);
  }).join();
  EXPECT_TRUE(otherGot);
  hostMutexDestroy(m);
}
