/*
 * Runs every list change and every notification between the observable's lock and unlock
 * callbacks, and gives up when the lock is refused. The owner field tells two kinds of entry
 * apart: koobsAttach allocates an entry and stores the observable there, koobsLink takes the
 * caller's memory and stores null. Detach and destroy free by that field, while notify treats both
 * kinds alike.
 */
#include "kernel/base/koobs.h"

#include <stdlib.h>

namespace {

// A missing callback counts as a lock taken, so the operation goes ahead unguarded.
int lockOf(koobsObservable* o) { return o->lock ? o->lock(o->lockArgument) : 0; }
int unlockOf(koobsObservable* o) { return o->unlock ? o->unlock(o->lockArgument) : 0; }

koobsEntry* entryOf(kolistNode* node) { return reinterpret_cast<koobsEntry*>(node); }

}  // namespace

koobsObservable* koobsCreate(koobsVisitor visitor, const koobsLockDesc* lock) {
  if (!visitor || !lock) return nullptr;
  auto* o = static_cast<koobsObservable*>(calloc(1, sizeof(koobsObservable)));
  if (!o) return nullptr;
  o->visitor = visitor;
  kolistHeadInit(&o->observers);
  o->lockArgument = lock->argument;
  o->lock = lock->lock;
  o->unlock = lock->unlock;
  return o;
}

koobsEntry* koobsAttach(koobsObservable* observable, void* observerData) {
  if (!observable) return nullptr;
  auto* entry = static_cast<koobsEntry*>(calloc(1, sizeof(koobsEntry)));
  if (!entry) return nullptr;
  entry->data = observerData;
  entry->owner = observable;
  kolistNodeInit(&entry->node);
  // The entry is complete before the lock is taken, so the lock covers the linking alone.
  if (lockOf(observable) != 0) {
    free(entry);
    return nullptr;
  }
  kolistInsertPrev(kolistEnd(&observable->observers), &entry->node);
  unlockOf(observable);
  return entry;
}

void koobsDetach(koobsEntry* entry) {
  // An entry from koobsLink has no owner and is ignored here; koobsUnlink takes it out.
  if (!entry || !entry->owner) return;
  koobsObservable* observable = entry->owner;
  if (lockOf(observable) != 0) return;
  kolistDelete(&entry->node);
  unlockOf(observable);
  free(entry);
}

int koobsNotify(koobsObservable* observable, void* argument) {
  if (!observable) return -1;
  if (int refused = lockOf(observable)) return refused;
  kolistNode* node = kolistNext(kolistHeadAsNode(&observable->observers));
  while (node) {
    // Detaching the visited entry frees the memory that holds its link, so the link is read first.
    kolistNode* next = kolistNext(node);
    observable->visitor(argument, entryOf(node)->data);
    node = next;
  }
  return unlockOf(observable);
}

void koobsDestroy(koobsObservable* observable) {
  if (!observable || lockOf(observable) != 0) return;
  while (kolistNode* node = kolistDeleteFirst(&observable->observers)) {
    // The node is the entry's first member, so this is the very pointer calloc returned.
    if (entryOf(node)->owner == observable) free(node);
  }
  unlockOf(observable);
  // Comes last because unlocking still reads the callback and its argument from the record.
  free(observable);
}

int koobsLink(koobsObservable* observable, koobsEntry* entry) {
  if (!observable || !entry || lockOf(observable) != 0) return -1;
  entry->owner = nullptr;
  kolistNodeInit(&entry->node);
  kolistInsertPrev(kolistEnd(&observable->observers), &entry->node);
  unlockOf(observable);
  return 0;
}

int koobsUnlink(koobsObservable* observable, koobsEntry* entry) {
  if (!observable || !entry || lockOf(observable) != 0) return -1;
  kolistDelete(&entry->node);
  unlockOf(observable);
  return 0;
}
