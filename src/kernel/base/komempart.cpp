/*
 * Wraps a caller's allocator callbacks in one lock, call, unlock sequence. Both initialisers go
 * through fill, which replaces missing optional callbacks with do-nothing functions, so the
 * operations call the stored pointers without testing them. Allocation and reallocation share
 * allocLocked and its retry, while free and destroy take the lock themselves.
 */
#include "kernel/base/komempart.h"

#include <cstring>

namespace {

// A null answer counts as a shortage, so a realloc of non-zero size still runs the hook and one
// retry before it fails.
void* noRealloc(void*, void*, uint32_t, uint32_t) { return nullptr; }
int noLock(uintptr_t) { return 0; }
void noUnlock(uintptr_t) {}
void noHook(uintptr_t, uint32_t) {}

void fill(komempart* p, void* backend, komempartAllocFn alloc, komempartFreeFn free, komempartReallocFn realloc,
          uintptr_t lockArg, komempartLockFn lock, komempartUnlockFn unlock) {
  p->backend = backend;
  p->alloc = alloc;
  p->free = free;
  p->realloc = realloc ? realloc : noRealloc;
  p->lockArg = lockArg;
  p->lock = lock ? lock : noLock;
  p->unlock = unlock ? unlock : noUnlock;
  p->hookArg = 0;
  p->oomHook = noHook;
}

// Lock, try, and on a real shortage give the hook one chance to make room
// before the single retry; a size of 0 is no shortage worth reporting.
template <typename Attempt>
void* allocLocked(komempart* p, uint32_t size, Attempt attempt) {
  // A refused lock returns before the unlock below, which must pair only with a lock that was
  // taken.
  if (!p || p->lock(p->lockArg) != 0) return nullptr;
  void* r = attempt();
  if (!r && size != 0) {
    p->oomHook(p->hookArg, size);
    // The lock is still held, so under a real lock no other user of the partition can take the
    // room the hook made.
    r = attempt();
  }
  p->unlock(p->lockArg);
  return r;
}

}  // namespace

extern "C" {

komempart* komempartInit(void* backend, komempartAllocFn alloc, komempartFreeFn free, komempartReallocFn realloc,
                         uintptr_t lockArg, komempartLockFn lock, komempartUnlockFn unlock) {
  if (!alloc || !free) return nullptr;
  // The backend is called directly because the lock and hook are reachable only through a record,
  // and none exists yet.
  auto* p = static_cast<komempart*>(alloc(backend, sizeof(komempart), 0));
  if (!p) return nullptr;
  fill(p, backend, alloc, free, realloc, lockArg, lock, unlock);
  return p;
}

komempart* komempartInitStatic(komempart* record, void* backend, komempartAllocFn alloc, komempartFreeFn free,
                               komempartReallocFn realloc, uintptr_t lockArg, komempartLockFn lock,
                               komempartUnlockFn unlock) {
  if (!record || !alloc || !free) return nullptr;
  fill(record, backend, alloc, free, realloc, lockArg, lock, unlock);
  return record;
}

int komempartSetOomHook(komempart* part, komempartOomHook hook, uintptr_t hookArg) {
  if (!part) return -1;
  if (!hook) {
    part->oomHook = noHook;
    return 0;
  }
  part->oomHook = hook;
  part->hookArg = hookArg;
  return 0;
}

void* komempartAlloc(komempart* part, uint32_t size, uint32_t alignment) {
  return allocLocked(part, size, [&] { return part->alloc(part->backend, size, alignment); });
}

void* komempartAllocClear(komempart* part, uint32_t size, uint32_t alignment) {
  void* r = komempartAlloc(part, size, alignment);
  // Clears after the unlock, since the block already belongs to this caller. Only the requested
  // bytes are zeroed: 10 bytes from a fast partition give 16 usable ones, of which the last 6 keep
  // their old content.
  if (r) std::memset(r, 0, size);
  return r;
}

void* komempartRealloc(komempart* part, void* pointer, uint32_t size, uint32_t alignment) {
  return allocLocked(part, size, [&] { return part->realloc(part->backend, pointer, size, alignment); });
}

int komempartFree(komempart* part, void* pointer) {
  if (!part || part->lock(part->lockArg) != 0) return -1;
  int r = part->free(part->backend, pointer);
  part->unlock(part->lockArg);
  return r;
}

int komempartDestroy(komempart* part) {
  if (!part) return -1;
  // The record is about to become free memory of its own backend (a fast
  // partition writes its tree node there), so nothing may be read from it
  // after the free.
  komempartFreeFn freeFn = part->free;
  komempartUnlockFn unlock = part->unlock;
  uintptr_t lockArg = part->lockArg;
  int locked = part->lock(lockArg);
  // part->backend is read while the arguments are evaluated, before the free starts, so it needs
  // no local copy.
  int r = freeFn(part->backend, part);
  if (locked == 0) unlock(lockArg);
  if (r != 0) return -1;
  return locked;
}

}  // extern "C"
