/*
 * Keeps one list of check and execute callbacks, each entry bound to format or partition requests,
 * and runs those matching a request in the order they were added. The queue must be initialised
 * first: without it adding fails, checks approve and executes do nothing. The list is touched
 * under its critical section, which stays held while the callbacks run.
 */
#include "kernel/fdisk_hooks.h"

#include <new>
#include <vector>

#include "kernel/rtk_lock.h"

namespace {

struct Hook {
  int32_t kind;
  FdiskHookCheckFn check;
  FdiskHookExecuteFn execute;
  void* user;
};

struct Queue {
  RtkIdent lock;
  std::vector<Hook> hooks;
};

Queue* g_queue = nullptr;

bool add(int32_t kind, FdiskHookCheckFn check, FdiskHookExecuteFn execute, void* user) {
  if (!diskScriptQueueLock()) return false;
  bool ok = true;
  // A failed allocation is caught here so that the lock is still released and no exception leaves
  // through the C interface.
  try {
    g_queue->hooks.push_back(Hook{kind, check, execute, user});
  } catch (...) {
    ok = false;
  }
  diskScriptQueueUnlock();
  return ok;
}

bool checkAll(const FdiskHookRequest& request) {
  if (!diskScriptQueueLock()) return true;
  bool ok = true;
  // A refusal does not end the loop, so later hooks are still asked. A hook must not add hooks or
  // free the queue from its callback, as this loop is still walking the list.
  for (const Hook& h : g_queue->hooks) {
    if (h.kind == request.kind && h.check && !h.check(h.user, &request)) ok = false;
  }
  diskScriptQueueUnlock();
  return ok;
}

void executeAll(const FdiskHookRequest& request, int32_t result) {
  if (!diskScriptQueueLock()) return;
  for (const Hook& h : g_queue->hooks) {
    if (h.kind == request.kind && h.execute) h.execute(h.user, &request, result);
  }
  diskScriptQueueUnlock();
}

}  // namespace

extern "C" {

bool diskScriptQueueInit(void) {
  if (g_queue) return true;
  auto* q = new (std::nothrow) Queue{};
  if (!q) return false;
  if (RtkCreateCriticalSection("diskScriptQueue", &q->lock) != RTK_OK) {
    delete q;
    return false;
  }
  // Published only once its lock exists; after a failure the pointer stays null and a later call
  // can try again.
  g_queue = q;
  return true;
}

bool diskScriptQueueRun(FdiskHookCheckFn check, FdiskHookExecuteFn execute, void* user) {
  return add(FDISK_HOOK_FORMAT, check, execute, user);
}

bool fdiskAddPartitionHook(FdiskHookCheckFn check, FdiskHookExecuteFn execute, void* user) {
  return add(FDISK_HOOK_PARTITION, check, execute, user);
}

bool fdiskFormatHooksCheck(const char* path) { return checkAll({FDISK_HOOK_FORMAT, path, -1}); }
// Format hooks receive 1 for success and 0 for failure, whereas partition hooks receive the
// caller's result unchanged.
void fdiskFormatHooksExecute(const char* path, bool success) {
  executeAll({FDISK_HOOK_FORMAT, path, -1}, success ? 1 : 0);
}
bool fdiskPartitionHooksCheck(int32_t disk) { return checkAll({FDISK_HOOK_PARTITION, nullptr, disk}); }
void fdiskPartitionHooksExecute(int32_t disk, int32_t result) {
  executeAll({FDISK_HOOK_PARTITION, nullptr, disk}, result);
}

const char* fdiskScriptGetData(const FdiskHookRequest* request) {
  return request && request->kind == FDISK_HOOK_FORMAT ? request->path : nullptr;
}

int32_t fdiskHookRequestDisk(const FdiskHookRequest* request) {
  return request && request->kind == FDISK_HOOK_PARTITION ? request->disk : -1;
}

bool diskScriptQueueLock(void) { return g_queue && RtkEnterCriticalSection(g_queue->lock) == RTK_OK; }

void diskScriptQueueUnlock(void) {
  if (g_queue) RtkLeaveCriticalSection(g_queue->lock);
}

void diskScriptQueueFree(void) {
  if (!g_queue) return;
  Queue* q = g_queue;
  RtkEnterCriticalSection(q->lock);
  q->hooks.clear();
  // Cleared before the lock is deleted, so later calls find no queue and a new init can build one.
  g_queue = nullptr;
  RtkLeaveCriticalSection(q->lock);
  RtkDeleteCriticalSection(q->lock);
  delete q;
}

}  // extern "C"
