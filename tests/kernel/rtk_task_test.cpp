/*
 * Checks kernel tasks: creation, suspend and resume, event bits, task timers, deletion, hooks,
 * priorities and per-task values. A case usually hands a Probe to a task entry and then watches
 * its atomic fields from the test thread, either by polling until something happens or by pausing
 * to show that nothing does. Entries store their results first and raise done or runs last, so a
 * test that sees the flag can read the rest. Time checks are lower bounds on the host's monotonic
 * clock, apart from the cyclic case, which counts events over one second.
 */
#include "kernel/rtk_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_clock.h"
#include "host/host_semaphore.h"
#include "host/host_timer.h"
#include "kernel/er_write.h"
#include "kernel/rtk_fifo.h"
#include "kernel/rtk_lock.h"

namespace {

class RtkTask : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RtkKernelInit(); }
};

// Waits up to 5 s for a condition that another thread makes true.
template <typename Cond>
bool eventually(Cond cond) {
  // 5000 sleeps of 1 ms make at least 5 s, and more where the host oversleeps, so a slow machine
  // gets extra time.
  for (int i = 0; i < 5000; ++i) {
    if (cond()) return true;
    hostSleepUs(1000);
  }
  // A last look, for a condition that became true during the final sleep.
  return cond();
}

// Carries results between a task entry and the test, which run on different threads, hence the
// atomics. The plain ident is set before the task is created and only read afterwards. A probe has
// to outlive the last access of its task.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<uint32_t> counter{0};
  std::atomic<bool> stop{false};
  std::atomic<RtkStatus> status{0xFFFF};
  std::atomic<uint16_t> bits{0};
  std::atomic<uint64_t> elapsedNs{0};
  std::atomic<RtkIdent> seenIdent{0xFFFFFFFF};
  std::atomic<bool> done{false};
  RtkIdent other = 0;
};

void markRun(void* p) {
  auto* probe = static_cast<Probe*>(p);
  // Stored before runs is raised, so a test that has seen the run also sees the ident.
  probe->seenIdent = RtkGetCurrentTaskIdent();
  probe->runs++;
}

void spin(void* p) {
  auto* probe = static_cast<Probe*>(p);
  while (!probe->stop) {
    probe->counter++;
    hostSleepUs(100);
  }
}

// Fills in the arguments that most cases do not care about: priority 100, a stack of 16384 bytes
// and no extra stack. A failed creation is recorded and gives ident 0.
RtkIdent create(const char* name, RtkTaskEntry entry, Probe* probe, uint32_t flags = 0) {
  RtkIdent id = 0;
  EXPECT_EQ(RtkCreateTask(name, 100, 16384, 0, flags, entry, probe, &id), RTK_OK) << name;
  return id;
}

TEST_F(RtkTask, CreatedSuspendedRunsOnlyAfterResume) {
  Probe probe;
  RtkIdent id = create("suspended", markRun, &probe, RTK_TASK_SUSPENDED);
  // A task that wrongly started at once would have raised runs well within these 20 ms.
  hostSleepUs(20000);
  EXPECT_EQ(probe.runs, 0);
  EXPECT_TRUE(RtkIsTaskSuspended(id));
  EXPECT_FALSE(RtkIsTaskReady(id));
  EXPECT_EQ(RtkResumeTask(id), RTK_OK);
  ASSERT_TRUE(eventually([&] { return probe.runs == 1; }));
  EXPECT_EQ(probe.seenIdent, id);
  // The task is no longer suspended, so a second resume has nothing to undo and is refused.
  EXPECT_EQ(RtkResumeTask(id), RTK_E_RESUME);
  // The entry has returned; the object stays until deleted.
  EXPECT_EQ(RtkGetTaskInfo(id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), RTK_OK);
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
  EXPECT_EQ(RtkDeleteTask(id), RTK_E_IDENT_UNKNOWN);
}

TEST_F(RtkTask, CreationChecksItsArgumentsInOrder) {
  Probe probe;
  RtkIdent id = 0;
  RtkIdent taken = create("taken", spin, &probe);
  // Rows with two faults show which check comes first. The name "taken" with priority 256 answers
  // the priority code, so the priority is checked before the name; the same name with a stack of 1
  // answers name in use, so the name is checked before the stack.
  struct Case {
    const char* name;
    uint16_t priority;
    uint32_t stack, extra;
    bool entry, output;
    RtkStatus expected;
  } cases[] = {
      {"a", 100, 4096, 0, false, true, RTK_E_TASK_CREATE},
      {"a", 100, 4096, 0, true, false, RTK_E_TASK_CREATE},
      {"a", 0, 4096, 0, true, true, RTK_E_PRIORITY_RANGE},
      {"a", 256, 4096, 0, true, true, RTK_E_PRIORITY_RANGE},
      {"taken", 256, 4096, 0, true, true, RTK_E_PRIORITY_RANGE},
      {"taken", 100, 1, 0, true, true, RTK_E_NAME_IN_USE},
      {"a", 100, 1048576, 1, true, true, RTK_E_STACK_RANGE},
      {"a", 100, 1000, 23, true, true, RTK_E_STACK_RANGE},
      {"a", 100, 0xFFFFFFFF, 1025, true, true, RTK_E_STACK_RANGE},
  };
  // The limits apply to stack plus extra: 1048576 + 1 is too much and 1000 + 23 = 1023 too little.
  // 0xFFFFFFFF + 1025 wraps to a valid-looking 1024 in 32 bits, so the sum must be formed without
  // wrapping.
  for (const Case& c : cases)
    EXPECT_EQ(RtkCreateTask(c.name, c.priority, c.stack, c.extra, 0, c.entry ? markRun : nullptr, &probe,
                            c.output ? &id : nullptr),
              c.expected)
        << c.name << " " << c.priority << " " << c.stack;
  // The ends of the accepted ranges: priority 1 with 512 + 512 = 1024 bytes of stack, and below it
  // priority 255 with 1048576 bytes.
  EXPECT_EQ(RtkCreateTask("smallest", 1, 512, 512, 0, markRun, &probe, &id), RTK_OK);
  EXPECT_EQ(RtkCreateTask("largest", 255, 1048576, 0, 0, markRun, &probe, &id), RTK_OK);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(taken), RTK_OK);
}

TEST_F(RtkTask, SuspendStopsARunningTaskUntilResumed) {
  Probe probe;
  RtkIdent id = create("spinner", spin, &probe);
  ASSERT_TRUE(eventually([&] { return probe.counter > 0; }));
  EXPECT_EQ(RtkSuspendTask(id), RTK_OK);
  // Read after the suspend has returned, so the task must already stand still by then; a suspend
  // that only asked it to stop could let the counter move on.
  uint32_t frozen = probe.counter;
  hostSleepUs(20000);
  EXPECT_EQ(probe.counter, frozen);
  // Suspensions do not add up: the second is refused and leaves the task suspended once.
  EXPECT_EQ(RtkSuspendTask(id), RTK_E_SUSPEND);
  EXPECT_TRUE(RtkIsTaskSuspended(id));
  // One resume undoes the single suspension left after the refused one.
  EXPECT_EQ(RtkResumeTask(id), RTK_OK);
  EXPECT_TRUE(eventually([&] { return probe.counter > frozen; }));
  EXPECT_EQ(RtkResumeTask(id), RTK_E_RESUME);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void receiveAll(void* p) {
  auto* probe = static_cast<Probe*>(p);
  uint16_t bits = 0;
  // Ident 0 stands for the calling task. With RTK_EVENT_WAIT_ALL the wait ends only when both bits
  // of mask 0x0003 are pending.
  probe->status = RtkReceiveTaskEvent(0, 0x0003, RTK_EVENT_WAIT_ALL, RTK_WAIT_FOREVER, &bits);
  probe->bits = bits;
  uint16_t left = 0xFFFF;
  // An empty mask reads the pending bits without waiting, which shows what the first receive left
  // behind.
  RtkReceiveTaskEvent(0, 0, 0, 0, &left);
  probe->counter = left;
  probe->done = true;
}

TEST_F(RtkTask, ReceiveOfAllMaskBitsWakesOnTheSecondBit) {
  Probe probe;
  RtkIdent id = create("waitAll", receiveAll, &probe);
  // One of the two awaited bits alone must not end the wait; the pause gives a wrong wakeup time
  // to show.
  EXPECT_EQ(RtkSendTaskEvent(id, 0x0001), RTK_OK);
  hostSleepUs(20000);
  EXPECT_FALSE(probe.done);
  EXPECT_EQ(RtkSendTaskEvent(id, 0x0002 | 0x0100), RTK_OK);
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  EXPECT_EQ(probe.status, RTK_OK);
  // All pending bits are given, only the mask's are cleared.
  EXPECT_EQ(probe.bits, 0x0103);
  // 0x0001, 0x0002 and 0x0100 were pending, together 0x0103. Clearing mask 0x0003 leaves 0x0100,
  // which the second receive reported.
  EXPECT_EQ(probe.counter, 0x0100u);
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void receiveWithTimeout(void* p) {
  auto* probe = static_cast<Probe*>(p);
  // Starts with all bits set, so the 0 expected after the timeout must have been written by the
  // call.
  uint16_t bits = 0xFFFF;
  uint64_t t0 = hostMonotonicNs();
  probe->status = RtkReceiveTaskEvent(0, 0x0001, 0, 2000, &bits);
  probe->elapsedNs = hostMonotonicNs() - t0;
  probe->bits = bits;
  probe->done = true;
}

TEST_F(RtkTask, ReceiveTimesOutNoEarlierThanItsTimeout) {
  Probe probe;
  RtkIdent id = create("timeout", receiveWithTimeout, &probe);
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  EXPECT_EQ(probe.status, RTK_E_TIMEOUT);
  EXPECT_EQ(probe.bits, 0);
  // The timeout of 2000 us is 2000000 ns. The task takes the time around the call itself, so
  // delays in starting it do not count.
  EXPECT_GE(probe.elapsedNs, 2000000u);
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void receiveTwiceAfterLateSend(void* p) {
  auto* probe = static_cast<Probe*>(p);
  uint16_t bits = 0;
  // The first wait times out; the send that follows must not leave a stale
  // wakeup that ends the second wait before its time.
  RtkReceiveTaskEvent(0, 0x0001, 0, 2000, &bits);
  probe->runs = 1;
  while (!probe->stop) hostSleepUs(500);
  // Takes the bit that was sent after the first timeout. Without this the second wait would end at
  // once with a real event, and a stale wakeup could not be told apart.
  RtkReceiveTaskEvent(0, 0x0001, 0, 0, &bits);
  uint64_t t0 = hostMonotonicNs();
  probe->status = RtkReceiveTaskEvent(0, 0x0001, 0, 20000, &bits);
  probe->elapsedNs = hostMonotonicNs() - t0;
  probe->done = true;
}

TEST_F(RtkTask, ATimedOutWaitLeavesNoStaleWakeup) {
  Probe probe;
  RtkIdent id = create("stale", receiveTwiceAfterLateSend, &probe);
  // runs is raised only after the first wait has ended, so the send below is sure to come late.
  // stop follows the send, so the task polls when the bit is already pending.
  ASSERT_TRUE(eventually([&] { return probe.runs == 1; }));
  EXPECT_EQ(RtkSendTaskEvent(id, 0x0001), RTK_OK);
  probe.stop = true;
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  EXPECT_EQ(probe.status, RTK_E_TIMEOUT);
  // 20000 us are 20000000 ns; a wakeup left from the late send would cut the second wait short.
  EXPECT_GE(probe.elapsedNs, 20000000u);
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

TEST_F(RtkTask, OnlyTheTaskItselfMayReceive) {
  Probe probe;
  RtkIdent id = create("receiver", spin, &probe);
  RtkSendTaskEvent(id, 1);
  uint16_t bits = 0xFFFF;
  // The bit is pending, but the caller is the test thread and not the task, so nothing is received
  // and the output keeps its preset.
  EXPECT_EQ(RtkReceiveTaskEvent(id, 1, 0, 0, &bits), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(bits, 0xFFFF);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void countEvents(void* p) {
  auto* probe = static_cast<Probe*>(p);
  uint64_t t0 = hostMonotonicNs();
  // Runs for one second. Each wait is limited to 50 ms, five timer periods, so the loop comes back
  // to its condition even if events stop.
  while (hostMonotonicNs() - t0 < 1000000000ull) {
    uint16_t bits = 0;
    if (RtkReceiveTaskEvent(0, 0x0004, 0, 50000, &bits) == RTK_OK) probe->counter++;
  }
  probe->done = true;
  while (!probe->stop) hostSleepUs(1000);
}

TEST_F(RtkTask, CyclicEventsArriveAtTheirPeriod) {
  Probe probe;
  RtkIdent id = create("cyclicRx", countEvents, &probe);
  RtkIdent timer = 0;
  // The period is in microseconds: 10000 us are 10 ms, so about 100 events fall into the counted
  // second.
  ASSERT_EQ(RtkSendTaskEventCyclic(id, 0x0004, 10000, &timer), RTK_OK);
  char name[40] = {};
  uint32_t type = 0;
  EXPECT_EQ(RtkGetObjectInfo(timer, sizeof name, &type, name), RTK_OK);
  EXPECT_EQ(type, uint32_t{RTK_OBJ_TASKTIMER});
  EXPECT_EQ(std::string(name).rfind("_TEVCYCLIC_", 0), 0u);
  // The timer's generated name ends in an underscore and the period as eight hexadecimal digits;
  // 10000 is 0x2710.
  EXPECT_EQ(std::string(name).substr(std::string(name).size() - 9), "_00002710");
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  // 10 +/- 2 per 100 ms over one second; a fixed-rate timer never exceeds it.
  EXPECT_GE(probe.counter, 80u);
  // One second holds 100 periods of 10 ms; one more is allowed for an event at the edge of the
  // interval.
  EXPECT_LE(probe.counter, 101u);
  EXPECT_EQ(RtkCancelTaskTimer(timer), RTK_OK);
  EXPECT_EQ(RtkCancelTaskTimer(timer), RTK_E_IDENT_UNKNOWN);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

TEST_F(RtkTask, TaskTimerRefusesAPeriodBelowOneMillisecond) {
  Probe probe;
  RtkIdent id = create("shortPeriod", spin, &probe);
  RtkIdent timer = 0xABCD;
  // 500 us is below the limit of 1 ms. The refusal must leave no timer behind, so cancelling
  // whatever ident is in the variable finds nothing.
  EXPECT_EQ(RtkSendTaskEventCyclic(id, 1, 500, &timer), RTK_E_NO_RESOURCE);
  EXPECT_EQ(RtkCancelTaskTimer(timer), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(RtkSendTaskEventAfter(0x00FFFFFF, 1, 5000, &timer), RTK_E_IDENT_UNKNOWN);
  // Without a place for the ident the caller could not cancel the timer, so the creation is
  // refused.
  EXPECT_EQ(RtkSendTaskEventAfter(id, 1, 5000, nullptr), RTK_E_NO_RESOURCE);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void receiveOnce(void* p) {
  auto* probe = static_cast<Probe*>(p);
  uint16_t bits = 0;
  uint64_t t0 = hostMonotonicNs();
  probe->status = RtkReceiveTaskEvent(0, 0x0008, 0, 5000000, &bits);
  probe->elapsedNs = hostMonotonicNs() - t0;
  probe->done = true;
}

TEST_F(RtkTask, OneShotTimerSendsOnceAndEndsItself) {
  Probe probe;
  // Starts suspended so that the timer is set up before the task waits. Should the timer fire
  // first, the bit stays pending and the receive still finds it.
  RtkIdent id = create("oneShot", receiveOnce, &probe, RTK_TASK_SUSPENDED);
  RtkIdent timer = 0;
  ASSERT_EQ(RtkSendTaskEventAfter(id, 0x0008, 5000, &timer), RTK_OK);
  EXPECT_EQ(RtkResumeTask(id), RTK_OK);
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  EXPECT_EQ(probe.status, RTK_OK);
  // The one-shot timer removes its own object, which may happen shortly after the task has seen
  // the event, so the test polls for it.
  EXPECT_TRUE(eventually([&] { return RtkCancelTaskTimer(timer) == RTK_E_IDENT_UNKNOWN; }));
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void recordIdentAndSignal(void* p) {
  auto* probe = static_cast<Probe*>(p);
  probe->seenIdent = RtkGetCurrentTaskIdent();
  probe->done = true;
}

TEST_F(RtkTask, CurrentTaskIsZeroOffKernelThreads) {
  EXPECT_EQ(RtkGetCurrentTaskIdent(), 0u);
  RtkIdent onThread = 0xFFFF;
  // A plain host thread is no kernel task and gets ident 0, just like the test thread above.
  std::thread([&] { onThread = RtkGetCurrentTaskIdent(); }).join();
  EXPECT_EQ(onThread, 0u);
  Probe probe;
  ASSERT_NE(hostTimerStart(1, HostTimerKind::OneShot, recordIdentAndSignal, &probe), 0u);
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  // The probe starts with 0xFFFFFFFF here, so the 0 was really stored by the timer callback.
  EXPECT_EQ(probe.seenIdent, 0u);
  // Ident 0 then names no task.
  EXPECT_EQ(RtkSuspendTask(0), RTK_E_IDENT_UNKNOWN);
}

// Neither leaves the section nor returns, so this task stands for one that can never end by
// itself.
void holdLockAndCount(void* p) {
  auto* probe = static_cast<Probe*>(p);
  RtkEnterCriticalSection(probe->other);
  for (;;) {
    probe->counter++;
    hostSleepUs(100);
  }
}

TEST_F(RtkTask, DeletingAnotherTaskParksItForGood) {
  Probe probe;
  // The ident goes into the probe before the task is created, because the entry reads it at once.
  ASSERT_EQ(RtkCreateCriticalSection("heldByVictim", &probe.other), RTK_OK);
  RtkIdent id = create("victim", holdLockAndCount, &probe);
  ASSERT_TRUE(eventually([&] { return probe.counter > 0; }));
  // Must return although the victim holds a lock and never finishes: deletion does not wait for
  // the entry to end.
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
  uint32_t frozen = probe.counter;
  hostSleepUs(30000);
  // The loop would raise the counter about every 100 us, so an unchanged value after 30 ms shows
  // that the task no longer runs.
  EXPECT_EQ(probe.counter, frozen);
  EXPECT_EQ(RtkSendTaskEvent(id, 1), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(RtkFindObjectByName("victim"), 0u);
  // The name is free again for a new task.
  Probe second;
  RtkIdent again = create("victim", markRun, &second);
  EXPECT_TRUE(eventually([&] { return second.runs == 1; }));
  EXPECT_EQ(RtkDeleteTask(again), RTK_OK);
}

void waitForever(void* p) {
  auto* probe = static_cast<Probe*>(p);
  probe->runs = 1;
  uint16_t bits = 0;
  RtkReceiveTaskEvent(0, 1, 0, RTK_WAIT_FOREVER, &bits);
  probe->done = true;
}

TEST_F(RtkTask, DeletingAWaitingTaskLeavesNothingToWake) {
  Probe probe;
  RtkIdent id = create("waiter", waitForever, &probe);
  ASSERT_TRUE(eventually([&] { return probe.runs == 1; }));
  // runs is raised just before the wait starts; the pause lets the task get into it, so that a
  // blocked task is deleted.
  hostSleepUs(5000);
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
  EXPECT_EQ(RtkSendTaskEvent(id, 1), RTK_E_IDENT_UNKNOWN);
  hostSleepUs(20000);
  // done would be set if the send to the deleted task, or the deletion itself, had ended the wait.
  EXPECT_FALSE(probe.done);
}

void deleteSelf(void* p) {
  auto* probe = static_cast<Probe*>(p);
  probe->runs = 1;
  // Ident 0 deletes the caller. The call must not return, so the line after it stays unreached and
  // done stays false.
  RtkDeleteTask(0);
  probe->done = true;
}

TEST_F(RtkTask, TaskDeletingItselfEndsThere) {
  Probe probe;
  RtkIdent id = create("selfDelete", deleteSelf, &probe);
  // runs is raised before the deletion, so the name has to be gone too before the test can rely on
  // the task having deleted itself.
  ASSERT_TRUE(eventually([&] { return probe.runs == 1 && RtkFindObjectByName("selfDelete") == 0; }));
  hostSleepUs(10000);
  EXPECT_FALSE(probe.done);
  EXPECT_EQ(RtkDeleteTask(id), RTK_E_IDENT_UNKNOWN);
}

// Reached through the user pointer that is given when a hook is added and handed back on every
// call.
struct HookLog {
  std::vector<RtkIdent> created, deleted;
};

void logCreate(RtkIdent task, void* user) { static_cast<HookLog*>(user)->created.push_back(task); }
void logDelete(RtkIdent task, void* user) { static_cast<HookLog*>(user)->deleted.push_back(task); }

TEST_F(RtkTask, HooksSeeCreationAndDeletionUntilRemoved) {
  HookLog log;
  RtkTaskHookSlot* c = RtkAddTaskCreateHook(logCreate, &log);
  RtkTaskHookSlot* d = RtkAddTaskDeleteHook(logDelete, &log);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(d, nullptr);
  Probe probe;
  RtkIdent id = create("hooked", spin, &probe);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
  // Comparing whole vectors also shows that each hook ran exactly once, with the ident that the
  // creation returned.
  EXPECT_EQ(log.created, std::vector<RtkIdent>{id});
  EXPECT_EQ(log.deleted, std::vector<RtkIdent>{id});
  RtkRemoveTaskHook(c);
  RtkRemoveTaskHook(d);
  // Null is accepted and ignored, so a failed add needs no special case when hooks are removed.
  RtkRemoveTaskHook(nullptr);
  Probe other;
  RtkIdent second = create("unhooked", markRun, &other);
  EXPECT_EQ(RtkDeleteTask(second), RTK_OK);
  EXPECT_EQ(log.created.size(), 1u);
  EXPECT_EQ(log.deleted.size(), 1u);

  std::vector<RtkTaskHookSlot*> slots;
  for (RtkTaskHookSlot* s; (s = RtkAddTaskCreateHook(logCreate, &log)) != nullptr;) slots.push_back(s);
  // Adding ends with null when the table is full. All 16 places are free only because the create
  // hook used above was removed.
  EXPECT_EQ(slots.size(), 16u);
  // The hooks point to the local log, so they have to go before it does.
  for (RtkTaskHookSlot* s : slots) RtkRemoveTaskHook(s);
}

TEST_F(RtkTask, InfoPriorityAndValues) {
  Probe probe;
  RtkIdent id = create("info", spin, &probe);
  // The presets tell written outputs from untouched ones: a and b must keep 7 and 8, while
  // reserved must change from 9 to 0.
  uint32_t state = 99, a = 7, b = 8, reserved = 9, tid = 0;
  uint16_t priority = 0;
  EXPECT_EQ(RtkGetTaskInfo(id, &state, &priority, &a, &b, &reserved, &tid), RTK_OK);
  EXPECT_EQ(priority, 100);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 8u);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(RtkFindTaskByThreadId(tid), id);
  EXPECT_EQ(RtkFindTaskByThreadId(0), 0u);
  // The kernel thread id is a host thread id, so Linux shows the thread's name under it, and that
  // must be the task's name.
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string hostName;
  std::getline(comm, hostName);
  EXPECT_EQ(hostName, "info");

  EXPECT_EQ(RtkSetTaskPriority(id, 0), RTK_E_PRIORITY_RANGE);
  EXPECT_EQ(RtkSetTaskPriority(id, 256), RTK_E_PRIORITY_RANGE);
  EXPECT_EQ(RtkSetTaskPriority(id, 36), RTK_OK);
  EXPECT_EQ(RtkGetTaskPriority(id, &priority), RTK_OK);
  EXPECT_EQ(priority, 36);
  // Priority 36 is the idle level, the lowest nice value of the host.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The second field is the name in parentheses and may itself hold spaces or parentheses, so
  // parsing starts after the last one. Skipping two characters lands on field 3, and the loop then
  // stops at field 19, the nice value.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19; ++i) fields >> field;
  EXPECT_EQ(field, "19");

  uint32_t value = 1;
  // A task has 16 values, indexes 0 to 15, that start at zero; index 16 is the first one refused.
  EXPECT_EQ(RtkGetTaskValue(id, 15, &value), RTK_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(RtkSetTaskValue(id, 15, 0xCAFE), RTK_OK);
  EXPECT_EQ(RtkGetTaskValue(id, 15, &value), RTK_OK);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_EQ(RtkSetTaskValue(id, 16, 1), RTK_E_TASK_VALUE);
  EXPECT_EQ(RtkGetTaskValue(id, 16, &value), RTK_E_TASK_VALUE);
  // The index is valid here, so the code comes from the missing output.
  EXPECT_EQ(RtkGetTaskValue(id, 0, nullptr), RTK_E_TASK_VALUE);
  EXPECT_EQ(RtkGetTaskEntry(id), &spin);
  EXPECT_EQ(RtkGetTaskEntry(0x00FFFFFF), nullptr);
  probe.stop = true;
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

void sleepLong(void* p) {
  auto* probe = static_cast<Probe*>(p);
  probe->runs = 1;
  // 200 ms is long against the 1 ms steps of the polling, so the test gets many chances to see the
  // sleeping state.
  RtkSleepTaskUsec(200000);
  probe->done = true;
}

TEST_F(RtkTask, SleepingTaskShowsState4) {
  Probe probe;
  RtkIdent id = create("sleeper", sleepLong, &probe);
  ASSERT_TRUE(eventually([&] {
    uint32_t state = 0;
    RtkGetTaskInfo(id, &state, nullptr, nullptr, nullptr, nullptr, nullptr);
    return state == RTK_TASK_STATE_SLEEPING;
  }));
  ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
  // Once the sleep is over the task must count as ready again.
  EXPECT_TRUE(RtkIsTaskReady(id));
  EXPECT_EQ(RtkDeleteTask(id), RTK_OK);
}

TEST_F(RtkTask, OperationsOnAnotherKindAnswerWrongType) {
  RtkIdent fifo = 0;
  ASSERT_EQ(RtkCreateFifo("notATask", 4, 0, &fifo), RTK_OK);
  EXPECT_EQ(RtkSendTaskEvent(fifo, 1), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkDeleteTask(fifo), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkCancelTaskTimer(fifo), RTK_E_WRONG_TYPE);
  RtkIdent id = 0;
  // The FIFO holds the name, and the check for names in use spans both kinds.
  EXPECT_EQ(RtkCreateTask("notATask", 100, 4096, 0, 0, markRun, nullptr, &id), RTK_E_NAME_IN_USE);
  EXPECT_EQ(RtkDeleteFifo(fifo), RTK_OK);
}

// Lives outside the test because the write hook is a plain function without a user pointer.
std::vector<std::pair<uint32_t, std::string>> warnings;
void captureEntry(uint32_t number, uint32_t, uint32_t type, uint32_t, const char* text) {
  // Keeps warnings only, so other entries cannot disturb the counts. A null text is stored as an
  // empty string.
  if (type == ER_TYPE_WARNING) warnings.emplace_back(number, text ? text : "");
}

TEST_F(RtkTask, PriorityByNameFromTheTableOrTheDefaultWithAWarning) {
  // The hook applies beyond this case, so the previous one is kept and put back at the end.
  ErWriteHook before = ER_setWriteHook(captureEntry);
  uint8_t notFound = 7;
  EXPECT_EQ(GetObjectPriority("IOScheduler", &notFound), 253);
  EXPECT_EQ(notFound, 0);
  EXPECT_EQ(GetObjectPriority("Root", &notFound), 125);
  // This table entry has the same priority, 2, as the default for unknown names, so only notFound
  // tells a hit from a miss.
  EXPECT_EQ(GetObjectPriority("TcIdle", &notFound), 2);
  EXPECT_EQ(notFound, 0);
  EXPECT_TRUE(warnings.empty());
  // The lookup is case-sensitive: the lower-case spelling misses the entry of priority 253 and
  // gets the default 2 with a warning that carries the name.
  EXPECT_EQ(GetObjectPriority("ioscheduler", &notFound), 2);
  EXPECT_EQ(notFound, 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, 8093u);
  EXPECT_EQ(warnings[0].second, "ioscheduler");
  EXPECT_EQ(GetObjectPriorityQuiet("NoSuchTask", &notFound), 2);
  EXPECT_EQ(notFound, 1);
  // The quiet variant gives the same default and flag but adds no warning, so the count stays at
  // 1.
  EXPECT_EQ(warnings.size(), 1u);
  ER_setWriteHook(before);
}

}  // namespace
