// The offset range map on the kernel's red-black tree.
#include "update/range_map.h"

#include <cstdlib>

#include "kernel/base/kortree.h"

namespace {

// Keeps disjoint ranges in a tree and lets the tree's own search find the collisions.
// rangeMapInsert puts the new data in pending and resets lastResult; during kortreeInsert,
// compareRange judges a match and createNode makes a new node, and both leave their verdict in
// lastResult. An overlap is reported to the tree as equal, so it does not become a second node.
// The map owns the data of its stored ranges until rangeMapFree hands it to freeData.
struct RangeNode {
  kortreeNode link;  // first: the tree hands out &link
  uint32_t start;
  uint32_t length;
  void* data;
  bool matched;
};

struct Range {
  uint32_t start;
  uint32_t length;
};

// Ends are computed in 64 bits so that a range reaching the top of the
// address space does not wrap below its start.
uint64_t lastOf(uint32_t start, uint32_t length) { return uint64_t{start} + length - 1; }

}  // namespace

struct RangeMap {
  kortree tree;
  RangeCompareFn compareData;
  RangeFreeFn freeData;
  bool lastResult;
  void* pending;  // the data of the range being inserted
};

namespace {

int compareRange(const void* key, kortreeNode* link, uintptr_t user) {
  auto* map = reinterpret_cast<RangeMap*>(user);
  const auto* n = static_cast<const Range*>(key);
  auto* s = reinterpret_cast<RangeNode*>(link);
  uint64_t nLast = lastOf(n->start, n->length);
  uint64_t sLast = lastOf(s->start, s->length);
  if (n->start == s->start && nLast == sLast) {
    map->lastResult = map->compareData(map->pending, s->data);
    s->matched = true;
    return 0;
  }
  // Against a stored 100 to 199, a new 150 to 250 starts inside, 50 to 120 ends inside and 50 to
  // 250 covers it; 200 to 210 touches nothing and sorts after it.
  bool startInside = n->start >= s->start && n->start <= sLast;
  bool lastInside = nLast >= s->start && nLast <= sLast;
  bool covers = n->start < s->start && nLast > sLast;
  if (startInside || lastInside || covers) {
    map->lastResult = false;
    s->matched = true;
    return 0;
  }
  return n->start < s->start ? -1 : 1;
}

kortreeNode* createNode(const void* key, void* data, uintptr_t user) {
  auto* map = reinterpret_cast<RangeMap*>(user);
  const auto* range = static_cast<const Range*>(key);
  auto* node = static_cast<RangeNode*>(std::calloc(1, sizeof(RangeNode)));
  if (!node) return nullptr;
  node->start = range->start;
  node->length = range->length;
  node->data = data;
  map->lastResult = true;
  return &node->link;
}

}  // namespace

RangeMap* rangeMapCreate(RangeCompareFn compareData, RangeFreeFn freeData) {
  if (!compareData || !freeData) return nullptr;
  auto* map = static_cast<RangeMap*>(std::calloc(1, sizeof(RangeMap)));
  if (!map) return nullptr;
  map->compareData = compareData;
  map->freeData = freeData;
  kortreeInit(&map->tree, compareRange, createNode, reinterpret_cast<uintptr_t>(map), 0);
  return map;
}

bool rangeMapInsert(RangeMap* map, uint32_t start, uint32_t length, void* data) {
  if (!map) return false;
  // lastOf subtracts one and so needs a length of at least 1: with start 0 and length 0 it would
  // wrap to the largest 64-bit number.
  if (length == 0) {
    // Nothing is claimed, so nothing can collide.
    map->freeData(data);
    return map->lastResult = true;
  }
  Range key{start, length};
  map->pending = data;
  // Stays false when createNode gets no memory, since only createNode and compareRange change it
  // during the insertion.
  map->lastResult = false;
  auto* node = reinterpret_cast<RangeNode*>(kortreeInsert(&map->tree, &key, data));
  map->pending = nullptr;
  // When the tree answers with a node that was already there, the new data has no owner and is
  // freed, unless it is the very pointer that node holds, which is still in use.
  if (!node || node->data != data) map->freeData(data);
  return node && map->lastResult;
}

void rangeMapFree(RangeMap* map) {
  if (!map) return;
  // Each node is unlinked before it is freed, because the next search walks the tree again.
  while (kortreeNode* link = kortreeSearch(&map->tree, KORTREE_FIRST, nullptr)) {
    kortreeRemove(&map->tree, link);
    auto* node = reinterpret_cast<RangeNode*>(link);
    map->freeData(node->data);
    std::free(node);
  }
  std::free(map);
}
