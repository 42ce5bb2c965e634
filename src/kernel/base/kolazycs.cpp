/*
 * The acquire load skips the host lock once the slot is filled; the release store publishes the
 * identifier.
 */
#include "kernel/base/kolazycs.h"

#include "host/host_mutex.h"
#include "kernel/rtk_lock.h"

RtkIdent koLazyCriticalSection(std::atomic<RtkIdent>* slot, const char* name) {
  RtkIdent id = slot->load(std::memory_order_acquire);
  if (id) return id;
  static HostMutex* const creation = hostMutexCreate();
  if (!creation) return 0;
  HostMutexGuard guard(creation);
  // Another task may have filled the slot during the wait.
  id = slot->load(std::memory_order_relaxed);
  if (id) return id;
  if (RtkCreateCriticalSection(name, &id) != RTK_OK) return 0;
  slot->store(id, std::memory_order_release);
  return id;
}
