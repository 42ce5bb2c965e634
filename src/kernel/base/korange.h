#pragma once
// Range lists: place blocks of a fixed 32-bit address region. A range list
// is a circle of range nodes without a head; one node, the region anchor,
// stands for the complement of the region (start = region end, size =
// minus the region size), so start + size wraps round to the region start
// and the region bounds are ordinary gap bounds. The other nodes lie in
// address order from the anchor's end to its start. A node whose start +
// size carries out of 32 bits is the anchor.
//
// Placement, find, resize and info walk the circle once: O(number of
// ranges). Nothing allocates (nodes are embedded in the caller's records)
// and nothing locks: the owner of the region serialises all access.
//
// korangeNode (16 bytes)        korangeInfo (16 bytes)
//   0  link.next                  0  regionSize
//   4  link.prev                  4  freeBytes
//   8  start                      8  usedBytes
//  12  size                      12  ranges (nodes other than the anchor)
#include <stddef.h>
#include <stdint.h>

#include "kernel/base/kolist.h"

typedef struct korangeNode {
  kolistNode link;
  uint32_t start;
  uint32_t size;
} korangeNode;

typedef struct korangeInfo {
  uint32_t regionSize;
  uint32_t freeBytes;
  uint32_t usedBytes;
  uint32_t ranges;
} korangeInfo;

// Answer of the placement functions when nothing fits.
#define KORANGE_NONE 0xFFFFFFFFu

#ifdef __cplusplus
static_assert(offsetof(korangeNode, link) == 0 && offsetof(korangeNode, start) == sizeof(kolistNode) &&
                  offsetof(korangeNode, size) == sizeof(kolistNode) + 4,
              "range node layout");
static_assert(sizeof(void*) != 4 || sizeof(korangeNode) == 16, "32-bit range node");
static_assert(sizeof(korangeInfo) == 16, "info record of four words");
extern "C" {
#endif

// Anchor for [base, base + size); null when the end passes 32 bits or the
// size is 0 (an anchor of size 0 could not be told from an empty range).
korangeNode* korangeNodeInit(korangeNode* anchor, uint32_t size, uint32_t base);
// Links node in after position as the empty range at position's end.
korangeNode* korangeListAppend(korangeNode* position, korangeNode* node);
// alignment: largest power of two p not above it, plus a phase
// (alignment - p): 0x1004 asks for starts at 4 KiB boundaries plus 4.
// Searches from the node's own place onwards; KORANGE_NONE when nothing
// fits, the node then keeps its range and place.
uint32_t korangeListAlloc(korangeNode* node, uint32_t size, uint32_t alignment);
uint32_t korangeListPlace(korangeNode* node, uint32_t start, uint32_t size);
void korangeListRemove(korangeNode* node);
korangeNode* korangeListFind(korangeNode* anchor, uint32_t address);
uint32_t korangeNodeStart(const korangeNode* node);
uint32_t korangeNodeSize(const korangeNode* node);
// Returns the region size in force afterwards (unchanged when refused).
uint32_t korangeRegionResize(korangeNode* anchor, uint32_t newSize);
korangeInfo* korangeListInfo(korangeNode* node, korangeInfo* info);

#ifdef __cplusplus
}
#endif
