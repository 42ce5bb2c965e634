#pragma once
// Latest-value ring: one writer hands the newest record to any number of
// readers without locks. The ring holds pointers to records; the writer
// fills the oldest record (the one at the head slot) and puts it, which
// makes it the newest; a reader copies the newest record and repeats when
// the writer recycled it meanwhile (koringIsValid).
//
// An entry stays valid for mask - 1 further puts: a ring of 4 slots keeps
// a record safe from the writer for 2 more puts, which is what a reader
// has to finish its copy in. A ring of 1 slot (mask 0) holds no valid
// entry and cannot hand out copies; koringCreatePool never makes one.
//
// Costs: a put is one slot store and one fenced head store; a take is one
// copy per attempt. Nothing allocates but koringCreatePool; nothing locks.
// Exactly one writer (koringPut, koringPutCopy) at a time: the caller
// serialises writers; readers need nothing.
//
// Memory of a ring for n entries, slots = the smallest power of two >= n
// (koringSizeFor(n) bytes, pointer-aligned; 32-bit host):
//   offset size       meaning
//   0      4          head: number of puts so far (wraps)
//   4      4          reserved: free for the owner
//   8      4          mask = slots - 1
//   12     4          slots: address of the slot array (offset 16)
//   16     4 * slots  slot array: record pointers, KORING_EMPTY when unused
#include <stddef.h>
#include <stdint.h>

typedef struct koring {
  uint32_t head;
  uint32_t reserved;
  uint32_t mask;
  void** slots;
} koring;

#define KORING_EMPTY ((void*)(intptr_t)-1)

#ifdef __cplusplus
static_assert(offsetof(koring, reserved) == 4 && offsetof(koring, mask) == 8, "koring header layout");
static_assert(sizeof(void*) != 4 || (offsetof(koring, slots) == 12 && sizeof(koring) == 16), "koring header layout");
extern "C" {
#endif

// Bytes of a ring for n entries (header and slots): 20 for n = 1.
uint32_t koringSizeFor(uint32_t n);
// Lays the ring into `memory` (koringSizeFor(n) bytes): head 0, every slot
// empty. Null for null memory.
koring* koringInit(void* memory, uint32_t n);
// Every slot empty and the slot array detached: the ring takes no puts
// and hands out nothing until it is laid out again.
void koringClear(koring* ring);
// Stores `record` at the head slot, then publishes head + 1.
void koringPut(koring* ring, void* record);
// The record at slot index & mask (KORING_EMPTY for a detached ring).
void* koringGet(const koring* ring, uint32_t index);
// The record at the head slot: the oldest, the next the writer fills.
// Also stored in *out when out is given.
void* koringPeekHead(const koring* ring, void** out);
// head - 1: the index of the newest record; also stored in *out.
uint32_t koringLastIndex(const koring* ring, uint32_t* out);
// 1 while the record put at `index` has not been handed to the writer
// again: (head - index - 1) < mask, compared signed.
int koringIsValid(const koring* ring, uint32_t index);

// One zeroed allocation (release it with kofree) holding a ring for
// `count` entries and one record of elementSize bytes per slot, each put
// once in order so the ring starts full. At least 2 slots. Null without
// memory or for an element size of 0.
koring* koringCreatePool(uint32_t elementSize, uint32_t count);
// Copies `length` bytes (at most the element size) into the oldest record
// and puts it. A detached ring takes nothing.
void koringPutCopy(const void* data, koring* ring, uint32_t length);
// Copies the newest record into `target`, again until the copy was not
// overtaken by the writer. 0 done; -1 when the ring has no record to hand
// out (detached, one slot, or the newest slot is empty).
int koringTakeCopy(void* target, koring* ring, uint32_t length);

#ifdef __cplusplus
}
#endif
