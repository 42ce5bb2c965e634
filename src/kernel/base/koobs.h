#pragma once
// Observers: an observable holds a list of observer entries and one
// visitor that notification calls for each of them in attach order. The
// observable takes its caller's lock around every change and every
// notification; it never locks by itself.
//
// Costs: an entry is 16 bytes (12 on the C heap per koobsAttach, or the
// caller's own with koobsLink); attach, detach and link are O(1),
// notification and destruction O(n).
//
// Inside the visitor only the entry being visited may be detached or
// unlinked, and only when the lock is recursive (a kernel critical section
// is): the next entry is fetched before the visitor runs.
//
// koobsObservable (28 bytes on i386): 0 visitor, 4 observer list head
// (12), 16 lock argument, 20 lock, 24 unlock.
// koobsEntry (16 bytes on i386): 0 list node, 8 observer data, 12 owner.
#include <stddef.h>
#include <stdint.h>

#include "kernel/base/kolist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*koobsVisitor)(void* argument, void* observerData);
// A lock callback answers 0 when it has the lock; null means no locking.
typedef int (*koobsLockFn)(void* lockArgument);

typedef struct koobsLockDesc {
  void* argument;
  koobsLockFn lock;
  koobsLockFn unlock;
} koobsLockDesc;

typedef struct koobsObservable {
  koobsVisitor visitor;
  kolistHead observers;
  void* lockArgument;
  koobsLockFn lock;
  koobsLockFn unlock;
} koobsObservable;

typedef struct koobsEntry {
  kolistNode node;
  void* data;
  // The observable whose koobsAttach made the entry; null for an entry
  // the caller owns (koobsLink), which destruction unlinks but never frees.
  struct koobsObservable* owner;
} koobsEntry;

#ifdef __cplusplus
static_assert(offsetof(koobsEntry, node) == 0, "an entry is its list node");
static_assert(sizeof(void*) != 4 || (sizeof(koobsObservable) == 28 && sizeof(koobsEntry) == 16), "i386 layout");
#endif

// Null for a null visitor or lock description, or when memory is short.
koobsObservable* koobsCreate(koobsVisitor visitor, const koobsLockDesc* lock);
// Appends a new entry for `observerData`; null when memory is short or the
// lock is refused.
koobsEntry* koobsAttach(koobsObservable* observable, void* observerData);
// Unlinks and frees an entry of koobsAttach. When the lock is refused the
// entry stays attached (freeing it would leave the list pointing at it).
void koobsDetach(koobsEntry* entry);
// visitor(argument, data) for each entry; answers the unlock callback's
// answer, or the lock callback's when it refuses (nothing is visited).
int koobsNotify(koobsObservable* observable, void* argument);
// Frees the entries of koobsAttach, unlinks the caller's own ones and
// frees the observable. When the lock is refused nothing changes.
void koobsDestroy(koobsObservable* observable);
// Append an entry the caller owns (its data set by the caller, in no list)
// or unlink it again;
// 0, or -1 for null arguments or a refused lock.
int koobsLink(koobsObservable* observable, koobsEntry* entry);
int koobsUnlink(koobsObservable* observable, koobsEntry* entry);

#ifdef __cplusplus
}
#endif
