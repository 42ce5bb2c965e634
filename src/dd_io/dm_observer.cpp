/*
 * Keeps the list of callbacks that are told a device name. dmNotifyObservers hands the name to the
 * list, whose visitor calls each observer's callback with its user value. The list has a critical
 * section of its own, separate from the DmLock, and reaches it through the two lock functions
 * below.
 */
#include <stddef.h>

#include "dd_io/dm.h"
#include "dd_io/dm_state.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"

// One allocation per observer: the list entry is the observer's head.
struct DmObserver {
  koobsEntry entry;
  DmObserverFn callback;
  uintptr_t userValue;
};

namespace {

int lockObservers(void* argument) {
  // The lock identifier travels inside the pointer value itself; the argument is never
  // dereferenced.
  return RtkEnterCriticalSection(static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(argument)));
}

int unlockObservers(void* argument) {
  return RtkLeaveCriticalSection(static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(argument)));
}

void visitObserver(void* deviceName, void* data) {
  auto* observer = static_cast<DmObserver*>(data);
  observer->callback(static_cast<const char*>(deviceName), observer->userValue);
}

}  // namespace

bool dmObserversCreate() {
  if (RtkCreateCriticalSection(nullptr, &dmState.observerLock) != RTK_OK) {
    // Zeroed so that a later dmObserversDestroy does not delete a lock that was never created.
    dmState.observerLock = 0;
    return false;
  }
  koobsLockDesc lock{reinterpret_cast<void*>(uintptr_t{dmState.observerLock}), lockObservers, unlockObservers};
  dmState.observers = koobsCreate(visitObserver, &lock);
  if (dmState.observers == nullptr) {
    // Without a list the lock has no use, and the destroy function copes with the half-built
    // state.
    dmObserversDestroy();
    return false;
  }
  return true;
}

void dmObserversDestroy() {
  // The list goes first, because it was given functions that enter the lock deleted next.
  if (dmState.observers != nullptr) koobsDestroy(dmState.observers);
  if (dmState.observerLock != 0) RtkDeleteCriticalSection(dmState.observerLock);
  dmState.observers = nullptr;
  dmState.observerLock = 0;
}

void dmNotifyObservers(const char* deviceName) {
  if (dmState.observers != nullptr) koobsNotify(dmState.observers, const_cast<char*>(deviceName));
}

extern "C" DmObserver* DmDeviceAddObserver(DmObserverFn callback, uintptr_t userValue) {
  if (callback == nullptr || dmState.observers == nullptr) return nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(DmObserver), 0, &memory) != RTK_OK || memory == nullptr) return nullptr;
  auto* observer = static_cast<DmObserver*>(memory);
  // This back pointer is what visitObserver receives as data; it must be set before the entry is
  // linked and can be visited.
  observer->entry.data = observer;
  observer->callback = callback;
  observer->userValue = userValue;
  if (koobsLink(dmState.observers, &observer->entry) != 0) {
    RtkFreeMemory(observer);
    return nullptr;
  }
  return observer;
}

extern "C" void DmDeviceRemoveObserver(DmObserver* observer) {
  if (observer == nullptr || dmState.observers == nullptr) return;
  // The memory is freed only after a successful unlink; otherwise the list could still hold an
  // entry inside it.
  if (koobsUnlink(dmState.observers, &observer->entry) == 0) RtkFreeMemory(observer);
}
