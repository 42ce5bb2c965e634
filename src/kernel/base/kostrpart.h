#pragma once
// Shared strings: reference-counted, de-duplicated copies of texts. Equal
// texts share one copy, so records that carry the same names store them
// once and compare them by pointer.
//
// Cost: an entry takes text length + 25 bytes from the memory partition
// (tree node, count, hash, text and its zero). Alloc and Free are one hash
// over the text and one logarithmic tree search; equal hashes only cost a
// string comparison. The partition allocates its record and entries from
// the memory partition given to kostrpartCreate and takes its own lock
// around every operation; callers lock nothing. Lock order: the string
// partition's lock, then the memory partition's lock inside each
// allocation or free.
//
// Partition record (32-bit host):
//   offset size meaning
//   0      4    memory partition of the record and all entries
//   4      36   kortree of the entries, no duplicates, user = the partition
//   40     4    lock argument
//   44     4    lock(lock argument) -> 0 when held, else refused
//   48     4    unlock(lock argument)
// Entry (one allocation):
//   offset size meaning
//   0      16   kortreeNode
//   16     4    reference count
//   20     4    hash (31 significant bits)
//   24     n+1  text and its terminating zero; its address is the shared text
#include <stddef.h>
#include <stdint.h>

#include "kernel/base/komempart.h"
#include "kernel/base/kortree.h"

typedef struct kostrpart {
  komempart* memPart;
  kortree entries;
  uintptr_t lockArg;
  komempartLockFn lock;
  komempartUnlockFn unlock;
} kostrpart;

typedef struct kostrpartEntry {
  kortreeNode node;
  uint32_t refCount;
  uint32_t hash;
  char text[1];
} kostrpartEntry;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(kostrpart) == 52, "string partition record layout");
static_assert(offsetof(kostrpart, entries) == sizeof(void*), "tree follows the memory partition");
static_assert(sizeof(void*) != 4 || offsetof(kostrpart, lockArg) == 40, "string partition record layout");
static_assert(sizeof(void*) != 4 || offsetof(kostrpartEntry, text) == 24, "entry header is 24 bytes");
extern "C" {
#endif

// Null lock or unlock mean no locking. Null when the record cannot be
// allocated from memPart (also for a null memPart).
kostrpart* kostrpartCreate(komempart* memPart, uintptr_t lockArg, komempartLockFn lock, komempartUnlockFn unlock);
// Frees every entry whatever its count, then the record; 0, or -1 for a
// null partition or a refused lock (nothing is freed then).
int kostrpartDestroy(kostrpart* part);
// The shared copy of text with its count raised by one; null for a null
// partition or text, a refused lock or no memory (the partition unchanged).
char* kostrpartAlloc(kostrpart* part, const char* text);
// The same for the text's first characters, up to maxLength or its zero.
char* kostrpartAllocLen(kostrpart* part, const char* text, uint32_t maxLength);
// Lowers the count, freeing the entry at 0. 0, also for a null text; -1
// when text is not the shared copy of an entry of this partition (an equal
// text elsewhere changes nothing), for a null partition or a refused lock.
int kostrpartFree(kostrpart* part, const char* text);

#ifdef __cplusplus
}
#endif
