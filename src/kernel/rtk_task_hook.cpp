// Task creation and deletion hooks (the debugger watches tasks with them).
// Two tables of 16 slots, each with its own lock made on first use; a hook
// runs with its table's lock held, one slot at a time.
#include "host/host_mutex.h"
#include "kernel/rtk_task_record.h"

struct RtkTaskHookTable;

struct RtkTaskHookSlot {
  void* user;
  RtkTaskHookCallback callback;
  RtkTaskHookTable* table;
};

struct RtkTaskHookTable {
  RtkTaskHookSlot slots[16];
};

namespace {

RtkTaskHookTable createHooks;
RtkTaskHookTable deleteHooks;

HostMutex* lockOf(const RtkTaskHookTable* table) {
  static HostMutex* const createLock = hostMutexCreate();
  static HostMutex* const deleteLock = hostMutexCreate();
  return table == &createHooks ? createLock : deleteLock;
}

RtkTaskHookSlot* addHook(RtkTaskHookTable* table, RtkTaskHookCallback callback, void* user) {
  HostMutex* lock = lockOf(table);
  if (!lock || !callback) return nullptr;
  HostMutexGuard guard(lock);
  for (RtkTaskHookSlot& slot : table->slots) {
    if (!slot.callback) {
      slot = RtkTaskHookSlot{user, callback, table};
      return &slot;
    }
  }
  return nullptr;
}

void runHooks(RtkTaskHookTable* table, RtkIdent task) {
  HostMutex* lock = lockOf(table);
  if (!lock) return;
  for (RtkTaskHookSlot& slot : table->slots) {
    HostMutexGuard guard(lock);
    if (slot.callback) slot.callback(task, slot.user);
  }
}

}  // namespace

void rtkTaskRunCreateHooks(RtkIdent task) { runHooks(&createHooks, task); }
void rtkTaskRunDeleteHooks(RtkIdent task) { runHooks(&deleteHooks, task); }

extern "C" {

RtkTaskHookSlot* RtkAddTaskCreateHook(RtkTaskHookCallback callback, void* user) {
  return addHook(&createHooks, callback, user);
}

RtkTaskHookSlot* RtkAddTaskDeleteHook(RtkTaskHookCallback callback, void* user) {
  return addHook(&deleteHooks, callback, user);
}

void RtkRemoveTaskHook(RtkTaskHookSlot* slot) {
  if (!slot || !slot->table) return;
  HostMutex* lock = lockOf(slot->table);
  if (!lock) return;
  HostMutexGuard guard(lock);
  slot->callback = nullptr;
  slot->user = nullptr;
}

}  // extern "C"
