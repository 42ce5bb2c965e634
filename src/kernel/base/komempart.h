#pragma once
// Memory partitions: the runtime's allocator interface. A partition binds an
// allocator (alloc, free, realloc over an opaque backend), a lock (lock and
// unlock over an opaque argument) and an out-of-memory hook, so that every
// user allocates the same way whatever memory and lock lie behind it.
//
// Cost: one indirect lock, backend and unlock call per operation; the hook
// and one retry only when an allocation of a non-zero size fails. Nothing
// here allocates except through the backend, and the partition takes its
// own lock: callers lock nothing. The lock is held while the hook runs, so
// the hook may enlarge the backend but must not call back into the same
// partition unless its lock is recursive (a kernel critical section is).
//
// Record layout (nine 32-bit words, 32-bit host):
//   offset size meaning
//   0      4    backend: first argument of alloc, free and realloc
//   4      4    alloc(backend, size, alignment) -> pointer or null
//   8      4    free(backend, pointer) -> 0 on success
//   12     4    realloc(backend, pointer, size, alignment) -> pointer or null
//   16     4    lock argument (for example the RtkIdent of a critical section)
//   20     4    lock(lock argument) -> 0 when held, else the operation is refused
//   24     4    unlock(lock argument)
//   28     4    hook argument, first argument of the out-of-memory hook
//   32     4    out-of-memory hook(hook argument, size)
// A record made by komempartInit lives in the memory it manages (it is
// allocated through its own backend) and komempartDestroy frees it there;
// a record filled by komempartInitStatic belongs to its caller and is not
// passed to komempartDestroy.
#include <stddef.h>
#include <stdint.h>

typedef void* (*komempartAllocFn)(void* backend, uint32_t size, uint32_t alignment);
typedef int (*komempartFreeFn)(void* backend, void* pointer);
typedef void* (*komempartReallocFn)(void* backend, void* pointer, uint32_t size, uint32_t alignment);
typedef int (*komempartLockFn)(uintptr_t lockArg);
typedef void (*komempartUnlockFn)(uintptr_t lockArg);
typedef void (*komempartOomHook)(uintptr_t hookArg, uint32_t size);

typedef struct komempart {
  void* backend;
  komempartAllocFn alloc;
  komempartFreeFn free;
  komempartReallocFn realloc;
  uintptr_t lockArg;
  komempartLockFn lock;
  komempartUnlockFn unlock;
  uintptr_t hookArg;
  komempartOomHook oomHook;
} komempart;

#ifdef __cplusplus
static_assert(sizeof(komempart) == 36, "partition record is nine words");
static_assert(offsetof(komempart, realloc) == 12, "partition record layout");
static_assert(offsetof(komempart, lockArg) == 16, "partition record layout");
static_assert(offsetof(komempart, hookArg) == 28, "partition record layout");
static_assert(offsetof(komempart, oomHook) == 32, "partition record layout");
extern "C" {
#endif

// Null realloc, lock or unlock take the defaults (realloc answers null,
// lock answers 0, unlock does nothing). Null when alloc or free is null or
// the record cannot be allocated from the backend.
komempart* komempartInit(void* backend, komempartAllocFn alloc, komempartFreeFn free, komempartReallocFn realloc,
                         uintptr_t lockArg, komempartLockFn lock, komempartUnlockFn unlock);
// Fills the caller's record the same way; null when record, alloc or free is null.
komempart* komempartInitStatic(komempart* record, void* backend, komempartAllocFn alloc, komempartFreeFn free,
                               komempartReallocFn realloc, uintptr_t lockArg, komempartLockFn lock,
                               komempartUnlockFn unlock);
// A null hook restores the no-op and keeps the argument. 0, or -1 for a null partition.
int komempartSetOomHook(komempart* part, komempartOomHook hook, uintptr_t hookArg);

// Null for a null partition or a refused lock.
void* komempartAlloc(komempart* part, uint32_t size, uint32_t alignment);
void* komempartAllocClear(komempart* part, uint32_t size, uint32_t alignment);
void* komempartRealloc(komempart* part, void* pointer, uint32_t size, uint32_t alignment);
// The free callback's answer; -1 for a null partition or a refused lock.
int komempartFree(komempart* part, void* pointer);
// Frees the record through the backend, even when the lock is refused.
// -1 for a null partition or a failing free; otherwise the lock's answer.
int komempartDestroy(komempart* part);

#ifdef __cplusplus
}
#endif
