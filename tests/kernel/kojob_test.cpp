#include "kernel/kojob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

class KoJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RtkKernelInit(); }
};

struct Log {
  std::vector<int> worked;
  std::vector<int> released;
  RtkIdent gate = 0;  // the first job waits here while the test fills the queue
  std::atomic<int> releases{0};
};

struct Job {
  Log* log;
  int number;
};

void work(void* a) {
  auto* j = static_cast<Job*>(a);
  if (j->number == 0 && j->log->gate) RtkAcquireSemaphore(j->log->gate, RTK_WAIT_FOREVER);
  j->log->worked.push_back(j->number);
}
void release(void* a) {
  auto* j = static_cast<Job*>(a);
  j->log->released.push_back(j->number);
  ++j->log->releases;
}

TEST_F(KoJob, JobsRunInPostingOrderAndEachIsReleasedOnceBeforeTheQueueEnds) {
  kojob* q = kojobCreate("jobOrder", 100, 16384, 16);
  ASSERT_NE(nullptr, q);
  Log log;
  std::vector<Job> jobs;
  for (int i = 0; i < 10; ++i) jobs.push_back({&log, i});
  for (auto& j : jobs) ASSERT_EQ(0, kojobPost(q, work, release, &j));
  // The stop lies behind every job posted, so all of them are worked.
  ASSERT_EQ(0, kojobDelete(q));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), log.worked);
  EXPECT_EQ(log.worked, log.released);
}

TEST_F(KoJob, AFullQueueRefusesThePostAndKeepsTheArgument) {
  kojob* q = kojobCreate(nullptr, 100, 16384, 1);
  ASSERT_NE(nullptr, q);
  Log log;
  ASSERT_EQ(0, RtkCreateSemaphoreEx(nullptr, 0, 1, &log.gate));
  Job first{&log, 0}, waiting{&log, 1}, refused{&log, 2};
  ASSERT_EQ(0, kojobPost(q, work, release, &first));
  // Until the worker has taken the first job the FIFO's one slot is busy.
  while (kojobPost(q, work, release, &waiting) != 0) RtkSleepTaskUsec(1000);
  EXPECT_EQ(-1, kojobPost(q, work, release, &refused));
  RtkReleaseSemaphore(log.gate);
  // A stop that finds the FIFO full ends the worker without waiting.
  while (log.releases < 2) RtkSleepTaskUsec(1000);
  ASSERT_EQ(0, kojobDelete(q));
  EXPECT_EQ((std::vector<int>{0, 1}), log.worked);
  EXPECT_EQ((std::vector<int>{0, 1}), log.released);
  RtkDeleteSemaphore(log.gate);
}

TEST_F(KoJob, NullQueuesAreRefused) {
  EXPECT_EQ(-1, kojobPost(nullptr, work, release, nullptr));
  EXPECT_EQ(-1, kojobDelete(nullptr));
  EXPECT_EQ(nullptr, kojobCreate("jobNoDepth", 100, 16384, 0));
}

}  // namespace
