#pragma once
// Fast partition: a boundary-tag allocator over one caller-supplied memory
// block, in 8-byte units, with a best-fit index of its free blocks in a
// red-black tree. It is the backend of memory partitions that need their own
// memory (shared strings, diagnostics value partitions).
//
// Cost: 8 bytes of header per block, 40 bytes of partition record and an
// 8-byte end mark; every allocation takes at least 24 bytes. Alloc is one
// logarithmic best-fit search; free is constant work plus at most three tree
// updates; realloc grows into a free successor before it copies. It never
// allocates and never locks: the caller serialises every operation,
// including Info, SizeFree and MaxBlockSizeFree (usually through the lock
// of a komempart whose backend it is).
//
// Memory layout, from the first 8-byte aligned address of the block
// (all words unsigned 32-bit, sizes in 8-byte units):
//   offset size meaning
//   0      36   kortree of the free blocks, ordered by size, duplicates allowed
//   36     4    free-unit count: sum of (size - 1) over the blocks in the tree
//   40     ...  blocks, back to back, closed by an end mark
// Block header (one unit; the payload handed out follows it):
//   offset size meaning
//   0      4    size of the block in units, header included; 0 in the end mark
//   4      4    free-before: size of the preceding block when it is free, else 0
// A block is free exactly when the header after it has a non-zero
// free-before. Free blocks are never adjacent. A free block of three or more
// units holds its kortreeNode in its payload and is in the tree; smaller free
// blocks wait outside the tree until a neighbour is freed.
#include <stddef.h>
#include <stdint.h>

#include "kernel/base/kortree.h"

typedef struct komempartfast {
  kortree tree;
  uint32_t freeUnits;
} komempartfast;

typedef struct komempartfastBlockHeader {
  uint32_t size;
  uint32_t freeBefore;
} komempartfastBlockHeader;

// Filled by komempartfastInfo, in bytes.
typedef struct komempartfastInfoRecord {
  uint32_t freeBytes;
  uint32_t allocatedBytes;
  uint32_t overheadBytes;  // partition record plus one header per block
} komempartfastInfoRecord;

#ifdef __cplusplus
static_assert(sizeof(komempartfast) == 40, "partition record is five units");
static_assert(offsetof(komempartfast, freeUnits) == 36, "free count follows the tree");
static_assert(sizeof(komempartfastBlockHeader) == 8, "block header is one unit");
static_assert(sizeof(kortreeNode) <= 16, "a free block's two payload units hold its tree node");
static_assert(sizeof(komempartfastInfoRecord) == 12, "info record is three words");
extern "C" {
#endif

// The partition at the first 8-byte aligned address of memory, or null when
// fewer than 72 bytes remain from there: less leaves no room for a first
// block of three units besides the record and the end mark.
komempartfast* komempartfastInit(void* memory, uint32_t length);

// The three allocator operations take the partition as void* so that they
// serve directly as the alloc, free and realloc callbacks of a komempart.
// Alignment 0 to 8 means 8; larger values are rounded up to a power of two.
// Null when nothing fits, the size overflows or the alignment exceeds 2^31.
void* komempartfastAlloc(void* fast, uint32_t size, uint32_t alignment);
// Always 0; a double free or a damaged neighbour header frees nothing.
int komempartfastFree(void* fast, void* pointer);
// The same pointer when resized in place; a null pointer allocates. On
// failure null, with the old block intact (it may have absorbed a free
// successor).
void* komempartfastRealloc(void* fast, void* pointer, uint32_t size, uint32_t alignment);

// Joins the blocks of `second` into `first`; `second` is no partition of
// its own afterwards. Memory starting right behind the first's end mark
// merges seamlessly; any other gap is bridged by a block that stays
// allocated. Returns first, or null when either is null.
komempartfast* komempartfastMelt(komempartfast* first, komempartfast* second);

// Checks the tree and fills out; null when out is null or the check fails.
komempartfastInfoRecord* komempartfastInfo(komempartfast* fast, komempartfastInfoRecord* out);
uint32_t komempartfastSizeFree(komempartfast* fast);
// Usable bytes of the largest free block in the tree, or 0.
uint32_t komempartfastMaxBlockSizeFree(komempartfast* fast);
// Prints the figures to the console; 0.
int komempartfastShow(komempartfast* fast);

#ifdef __cplusplus
}
#endif
