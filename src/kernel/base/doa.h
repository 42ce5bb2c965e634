#pragma once
// Handle pools: fixed-size records named by 32-bit handles, so a stale or
// forged handle is detected on every use instead of touching freed memory.
//
// Handle: bits 0-23 element index (1 and up), bits 24-28 block 0-31,
// bits 29-31 ignored. Handle 0 is never valid.
// The pool grows by doubling in up to 32 blocks and never moves or frees an
// element's memory while it exists. Only slot claiming and block
// installation lock (the kernel interrupt lock); a state change is one
// compare-and-swap of the element's state word and a lookup one read, so
// neither locks and two racing changes cannot both succeed.
//
// Cost: each element carries a 4-byte state word (the stride is the element
// size + 4, rounded up to 4 so the word is aligned). A lookup is O(1) and
// lock-free. Unlike the other containers the pool allocates: doaCreate its
// record and block 0, doaNewObject each further block (calloc, outside the
// lock); doaDestroy frees them. Iteration sees elements freed by the visitor
// or by other tasks correctly, since each step re-reads the state word.
#include <stdint.h>

typedef struct doaPool doaPool;
typedef uint32_t doaHandle;

enum { DOA_FREE = 0, DOA_ALLOCATED = 1, DOA_ACTIVE = 3, DOA_FREED = 4 };

#ifdef __cplusplus
extern "C" {
#endif

doaPool* doaCreate(uint32_t elementSize, uint32_t count);
int doaDestroy(doaPool* pool);
doaHandle doaNewObject(doaPool* pool);
int doaActivateObject(doaPool* pool, doaHandle handle);
int doaDeactivateObject(doaPool* pool, doaHandle handle);
int doaFreeObject(doaPool* pool, doaHandle handle);
void* doaGetObjectData(doaPool* pool, doaHandle handle);
void* doaGetObjectDataUnchecked(doaPool* pool, doaHandle handle);
uint32_t doaGetObjectState(doaPool* pool, doaHandle handle);
int doaIsActive(doaPool* pool, doaHandle handle);
int doaIsAllocated(doaPool* pool, doaHandle handle);
doaHandle doaGetNextHandle(doaPool* pool, doaHandle handle);
typedef uint8_t (*doaVisitor)(doaHandle handle, void* user);
doaHandle doaIterateObjects(doaPool* pool, doaVisitor visitor, void* user);
doaHandle doaIterateAll(doaPool* pool, doaVisitor visitor, void* user);
doaHandle doaGetHandleByData(doaPool* pool, const void* pointer);
uint16_t doaHandleToIndex(doaPool* pool, doaHandle handle);
doaHandle doaIndexToHandle(doaPool* pool, uint16_t index);

#ifdef __cplusplus
}
#endif
