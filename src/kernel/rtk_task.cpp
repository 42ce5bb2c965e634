// Kernel tasks: creation, deletion, suspend state, priorities and values.
#include <atomic>
#include <cstdint>
#include <new>

#include "host/host_clock.h"
#include "host/host_tls.h"
#include "kernel/rtk_task_record.h"

namespace {

// Wraps host threads in kernel task records. RtkCreateTask builds the record and a stopped host
// thread, publishes the task, runs the create hooks and then lets the thread go; taskStart stores
// the identifier in thread-local storage before calling the entry. That stored value is what
// rtkTaskLookup uses when a caller passes 0. The state word in the record mirrors suspending and
// sleeping, while the host calls do the actual stopping.
constexpr uint64_t kMinStackBytes = 1024;
constexpr uint64_t kMaxStackBytes = 1024 * 1024;

// Allocated on the heap because RtkCreateTask may return before the new thread reads it. Once the
// thread exists, taskStart owns it and frees it.
struct StartRecord {
  RtkIdent ident;
  RtkTaskEntry entry;
  void* argument;
};

struct CurrentTaskSlot {
  bool ok;
  HostTlsKey key;
};

// The static is initialised once, even when several threads arrive together. A failed key creation
// is remembered and not retried, so RtkCreateTask then refuses every task.
const CurrentTaskSlot& currentTaskSlot() {
  static const CurrentTaskSlot slot = [] {
    CurrentTaskSlot s{};
    s.ok = hostTlsCreate(&s.key);
    return s;
  }();
  return slot;
}

void setCurrentTask(RtkIdent ident) {
  hostTlsSet(currentTaskSlot().key, reinterpret_cast<void*>(static_cast<uintptr_t>(ident)));
}

// Priority / 37 selects the host level.
HostPriority hostPriorityOf(uint32_t priority) {
  static constexpr HostPriority levels[] = {HostPriority::Idle,        HostPriority::Lowest,
                                            HostPriority::BelowNormal, HostPriority::Normal,
                                            HostPriority::AboveNormal, HostPriority::Highest,
                                            HostPriority::TimeCritical};
  // Priorities 1 to 255 give indices 0 to 6, so callers must check the range first. For example,
  // 184 / 37 = 4 selects AboveNormal and 185 / 37 = 5 selects Highest.
  return levels[priority / 37];
}

void taskStart(void* p) {
  // Copied to the stack and freed before the entry runs, because a task that deletes itself never
  // comes back here.
  StartRecord start = *static_cast<StartRecord*>(p);
  delete static_cast<StartRecord*>(p);
  setCurrentTask(start.ident);
  start.entry(start.argument);
}

std::atomic_ref<uint32_t> stateOf(RtkTaskRecord* t) { return std::atomic_ref<uint32_t>(t->state); }

// For a failed creation and for a task deleting itself. Deleting another task cannot use it, since
// the parked thread may still hold the lock.
void releaseHostObjects(RtkTaskRecord* t) {
  hostSemDestroy(t->eventSem);
  hostMutexDestroy(t->lock);
}

}  // namespace

RtkTaskRecord* rtkTaskLookup(RtkIdent ident, RtkStatus* status) {
  if (ident == 0) ident = RtkGetCurrentTaskIdent();
  return static_cast<RtkTaskRecord*>(RtkLookupObject(ident, RTK_OBJ_TASK, status));
}

extern "C" {

RtkStatus RtkCreateTask(const char* name, uint16_t priority, uint32_t stackSize, uint32_t extraStackSize,
                        uint32_t flags, RtkTaskEntry entry, void* argument, RtkIdent* ident) {
  if (!entry || !ident) return RTK_E_TASK_CREATE;
  if (priority < 1 || priority > 255) return RTK_E_PRIORITY_RANGE;
  if (name && *name && RtkFindObjectByName(name) != 0) return RTK_E_NAME_IN_USE;
  // Added in 64 bits so that large sizes cannot wrap into the valid range: 4294967295 + 1025 would
  // become 1024 in 32 bits.
  uint64_t stackBytes = static_cast<uint64_t>(stackSize) + extraStackSize;
  if (stackBytes < kMinStackBytes || stackBytes > kMaxStackBytes) return RTK_E_STACK_RANGE;
  if (!currentTaskSlot().ok) return RTK_E_TASK_CREATE;

  void* record = nullptr;
  // Checks the name again under the creation lock, as another task may have taken it since the
  // first check, which serves to report a used name ahead of a bad stack size.
  RtkStatus status = RtkBeginCreate(RTK_OBJ_TASK, name, ident, &record);
  if (status != RTK_OK) return status;
  auto* t = static_cast<RtkTaskRecord*>(record);
  RtkIdent id = *ident;

  t->eventSem = hostSemCreate(0);
  t->lock = t->eventSem ? hostMutexCreate() : nullptr;
  // Each resource is requested only if the one before it succeeded, so the single test of
  // t->thread below catches a failure of any of them.
  auto* start = t->lock ? new (std::nothrow) StartRecord{id, entry, argument} : nullptr;
  t->priority = priority;
  t->entry = entry;
  t->waitMode = kWaitNone;
  t->waitMask = 0;
  // The creation flag and the suspended state bit have the same value, 1, so the flag can be
  // stored directly.
  t->state = flags & RTK_TASK_SUSPENDED;
  t->thread = start ? hostTaskCreate(t->header.name, static_cast<uint32_t>(stackBytes), taskStart, start) : nullptr;
  if (!t->thread) {
    delete start;
    releaseHostObjects(t);
    RtkFreeObject(id);
    *ident = 0;
    return RTK_E_TASK_CREATE;
  }
  t->threadId = hostTaskThreadId(t->thread);
  hostTaskSetPriority(t->thread, hostPriorityOf(priority));
  RtkPublishObject(id);
  // Runs after publishing, so hooks can look the task up, and before the resume, so they finish
  // before its entry starts.
  rtkTaskRunCreateHooks(id);
  if (!(flags & RTK_TASK_SUSPENDED)) hostTaskResume(t->thread);
  return RTK_OK;
}

RtkStatus RtkDeleteTask(RtkIdent ident) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  // ident may be 0 for the calling task; the calls below need the real identifier.
  RtkIdent id = RtkGetIdentOfRecord(t);
  // Hooks run while the task is still published and its record can be found.
  rtkTaskRunDeleteHooks(id);
  RtkUnpublishObject(id);
  if (t->thread == hostTaskCurrent()) {
    releaseHostObjects(t);
    RtkFreeObject(id);
    setCurrentTask(0);
    hostTaskExitCurrent();
  }
  // The thread is parked, not killed: it may hold locks that others need
  // less than they need the memory those locks protect to stay sound.
  hostTaskRetire(t->thread);
  // Must follow the retire call, because until then the thread could still use this semaphore.
  hostSemDestroy(t->eventSem);
  // A thread parked inside the task's own lock keeps it; destroying a held
  // mutex is undefined, so that one is left behind.
  if (hostMutexTryLock(t->lock)) {
    hostMutexUnlock(t->lock);
    hostMutexDestroy(t->lock);
  }
  RtkFreeObject(id);
  return RTK_OK;
}

RtkIdent RtkGetCurrentTaskIdent(void) {
  const CurrentTaskSlot& slot = currentTaskSlot();
  if (!slot.ok) return 0;
  return static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(hostTlsGet(slot.key)));
}

RtkStatus RtkGetTaskInfo(RtkIdent ident, uint32_t* state, uint16_t* priority, uint32_t* a, uint32_t* b,
                         uint32_t* reserved, uint32_t* threadId) {
  (void)a;
  (void)b;
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  if (state) *state = stateOf(t).load();
  if (priority) *priority = static_cast<uint16_t>(t->priority);
  if (reserved) *reserved = 0;
  if (threadId) *threadId = t->threadId;
  return RTK_OK;
}

RtkStatus RtkGetTaskPriority(RtkIdent ident, uint16_t* priority) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  if (priority) *priority = static_cast<uint16_t>(t->priority);
  return RTK_OK;
}

RtkStatus RtkSetTaskPriority(RtkIdent ident, uint16_t priority) {
  if (priority < 1 || priority > 255) return RTK_E_PRIORITY_RANGE;
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  t->priority = priority;
  // The record keeps the exact value but the host sees only the level: changing 90 to 100 leaves
  // the thread at level 2.
  hostTaskSetPriority(t->thread, hostPriorityOf(priority));
  return RTK_OK;
}

RtkStatus RtkGetTaskValue(RtkIdent ident, uint8_t index, uint32_t* value) {
  // Tested before the lookup, so a bad index is reported even for an unknown task.
  if (index >= RTK_TASK_VALUE_COUNT || !value) return RTK_E_TASK_VALUE;
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  *value = t->values[index];
  return RTK_OK;
}

RtkStatus RtkSetTaskValue(RtkIdent ident, uint8_t index, uint32_t value) {
  if (index >= RTK_TASK_VALUE_COUNT) return RTK_E_TASK_VALUE;
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  t->values[index] = value;
  return RTK_OK;
}

// Any state bit makes a task not ready, so a sleeping task is neither ready nor suspended.
bool RtkIsTaskReady(RtkIdent ident) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  return t && stateOf(t).load() == 0;
}

bool RtkIsTaskSuspended(RtkIdent ident) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  return t && (stateOf(t).load() & RTK_TASK_STATE_SUSPENDED) != 0;
}

RtkStatus RtkSuspendTask(RtkIdent ident) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  // Marked first: a task suspending itself stops inside the host call.
  stateOf(t).fetch_or(RTK_TASK_STATE_SUSPENDED);
  int previous = hostTaskSuspend(t->thread);
  if (previous < 0) return RTK_E_SUSPEND;
  // The task was already suspended, so the extra host suspension is undone and one RtkResumeTask
  // still suffices. The state bit stays set.
  if (previous > 0) {
    hostTaskResume(t->thread);
    return RTK_E_SUSPEND;
  }
  return RTK_OK;
}

RtkStatus RtkResumeTask(RtkIdent ident) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  if (!t) return status;
  // Cleared before the host call, so that this store cannot wipe a bit the task sets once it runs
  // again.
  stateOf(t).store(0);
  if (hostTaskResume(t->thread) != 1) return RTK_E_RESUME;
  return RTK_OK;
}

void RtkSleepTaskUsec(uint32_t microseconds) {
  RtkStatus status;
  // Threads without a task may sleep too; they just have no state to mark.
  RtkTaskRecord* t = RtkGetCurrentTaskIdent() ? rtkTaskLookup(0, &status) : nullptr;
  if (t) stateOf(t).fetch_or(RTK_TASK_STATE_SLEEPING);
  if (microseconds < 1000)
    hostTaskYield();
  else
    hostSleepUs(static_cast<uint64_t>(microseconds / 1000) * 1000);
  // Removes only the sleeping bit, so a suspend mark set meanwhile by another thread survives.
  if (t) stateOf(t).fetch_and(~RTK_TASK_STATE_SLEEPING);
}

RtkTaskEntry RtkGetTaskEntry(RtkIdent ident) {
  RtkStatus status;
  RtkTaskRecord* t = rtkTaskLookup(ident, &status);
  return t ? t->entry : nullptr;
}

void RtkDisableTaskSwitch(void) {}
void RtkEnableTaskSwitch(void) {}

// Walks all kernel objects from identifier 0. The typed lookup gives null for objects of other
// types, which are skipped; 0 means no task matched.
RtkIdent RtkFindTaskByThreadId(uint32_t threadId) {
  RtkIdent ident = 0;
  while (RtkGetNextIdent(ident, &ident) == RTK_OK && ident != 0) {
    RtkStatus status;
    auto* t = static_cast<RtkTaskRecord*>(RtkLookupObject(ident, RTK_OBJ_TASK, &status));
    if (t && t->threadId == threadId) return ident;
  }
  return 0;
}

}  // extern "C"
