/*
 * Places, finds and removes address ranges in a circular list whose anchor node carries the region
 * bounds. Allocation and fixed placement share findGap, which walks the gaps while ignoring the
 * node being placed, and moveBefore, which relinks that node into the chosen gap. A node must
 * therefore be linked with korangeListAppend before it can be given a range. All arithmetic is
 * unsigned 32-bit, and the anchor depends on its wrap-around.
 */
#include "kernel/base/korange.h"

#include <bit>

namespace {

korangeNode* nextOf(const korangeNode* n) { return reinterpret_cast<korangeNode*>(n->link.next); }
korangeNode* prevOf(const korangeNode* n) { return reinterpret_cast<korangeNode*>(n->link.prev); }

// Region [0x1000, 0x1100) has start 0x1100 and size 0xFFFFFF00; the sum wraps to 0x1000. Ordinary
// ranges must never wrap, or they would pass for the anchor.
bool isAnchor(const korangeNode* n) { return n->start + n->size < n->start; }

// For the anchor this wraps to the region start, which is what makes the
// region bounds plain gap bounds.
uint32_t endOf(const korangeNode* n) { return n->start + n->size; }

bool isLinked(const korangeNode* n) { return nextOf(n) != n; }

korangeNode* findAnchor(korangeNode* from) {
  korangeNode* n = from;
  do {
    if (isAnchor(n)) return n;
    n = nextOf(n);
  } while (n != from);
  return nullptr;
}

// `next` must not be `node` itself, which is unlinked first; findGap never returns it.
void moveBefore(korangeNode* node, korangeNode* next, uint32_t start, uint32_t size) {
  kolistDelete(&node->link);
  node->start = start;
  node->size = size;
  kolistInsertPrev(&next->link, &node->link);
}

// Visits the gaps between the node's neighbours from its own place onwards
// round the circle, the node itself counting as absent, until fits(prev,
// next) accepts one; that gap's next neighbour, or null.
template <typename Fits>
korangeNode* findGap(korangeNode* node, Fits fits) {
  // An unlinked node is its own neighbour, so the loop ends at once and placement fails.
  korangeNode* prev = prevOf(node);
  for (korangeNode* next = nextOf(node); next != node; prev = next, next = nextOf(next))
    if (fits(prev, next)) return next;
  return nullptr;
}

}  // namespace

korangeNode* korangeNodeInit(korangeNode* anchor, uint32_t size, uint32_t base) {
  // A region ending exactly at 2^32 is refused too, since its end would read as 0.
  if (size == 0 || base + size < base) return nullptr;
  kolistNodeInit(&anchor->link);
  anchor->start = base + size;
  anchor->size = 0u - size;
  return anchor;
}

korangeNode* korangeListAppend(korangeNode* position, korangeNode* node) {
  node->start = endOf(position);
  node->size = 0;
  // Overwrites the links, so the node must not be in a list already.
  kolistNodeInit(&node->link);
  kolistInsertNext(&position->link, &node->link);
  return node;
}

uint32_t korangeListAlloc(korangeNode* node, uint32_t size, uint32_t alignment) {
  if (size == 0) alignment = 0;
  uint32_t power = alignment > 1 ? std::bit_floor(alignment) : 1;
  uint32_t phase = alignment > 1 ? alignment - power : 0;
  uint32_t candidate = 0;
  korangeNode* next = findGap(node, [&](korangeNode* prev, korangeNode* nx) {
    uint32_t low = endOf(prev);
    // Rounds up to the next start with the wanted phase. With alignment 0x1004 and low 0x2010,
    // power is 0x1000 and phase 4, so 0xFF4 is added and the candidate is 0x3004.
    candidate = low + ((phase - low) & (power - 1));
    // An empty range goes to the region start, not to the first free spot.
    if (size == 0) return isAnchor(prev);
    // Alignment can push the candidate past the top of the address space.
    if (candidate < low) return false;
    // The first test keeps the subtraction from wrapping below zero.
    return size <= nx->start && nx->start - size >= candidate;
  });
  if (!next) return KORANGE_NONE;
  moveBefore(node, next, candidate, size);
  return candidate;
}

uint32_t korangeListPlace(korangeNode* node, uint32_t start, uint32_t size) {
  if (start + size < start) return KORANGE_NONE;
  korangeNode* next = findGap(node, [&](korangeNode* prev, korangeNode* nx) {
    return endOf(prev) <= start && nx->start >= start + size;
  });
  if (!next) return KORANGE_NONE;
  moveBefore(node, next, start, size);
  return start;
}

void korangeListRemove(korangeNode* node) {
  // The anchor must be found before the node leaves the circle; the removed node then becomes an
  // empty range at the region start.
  korangeNode* anchor = isLinked(node) ? findAnchor(nextOf(node)) : nullptr;
  if (anchor && anchor != node) node->start = endOf(anchor);
  node->size = 0;
  kolistDelete(&node->link);
}

korangeNode* korangeListFind(korangeNode* anchor, uint32_t address) {
  for (korangeNode* n = nextOf(anchor); n != anchor; n = nextOf(n))
    if (address - n->start < n->size) return n;
  return nullptr;
}

uint32_t korangeNodeStart(const korangeNode* node) { return node->start; }

uint32_t korangeNodeSize(const korangeNode* node) { return node->size; }

uint32_t korangeRegionResize(korangeNode* anchor, uint32_t newSize) {
  uint32_t base = endOf(anchor);
  uint32_t current = 0u - anchor->size;
  if (newSize == 0 || base + newSize < base) return current;
  korangeNode* last = prevOf(anchor);
  // Ranges lie in address order, so checking the last one covers them all.
  if (last != anchor && endOf(last) > base + newSize) return current;
  anchor->start = base + newSize;
  anchor->size = 0u - newSize;
  return newSize;
}

korangeInfo* korangeListInfo(korangeNode* node, korangeInfo* info) {
  if (!info) return nullptr;
  *info = korangeInfo{};
  if (!node || !isLinked(node)) return nullptr;
  korangeNode* n = node;
  do {
    if (isAnchor(n)) {
      info->regionSize = 0u - n->size;
    } else {
      info->usedBytes += n->size;
      ++info->ranges;
    }
    n = nextOf(n);
  } while (n != node);
  info->freeBytes = info->regionSize >= info->usedBytes ? info->regionSize - info->usedBytes : 0;
  return info;
}
