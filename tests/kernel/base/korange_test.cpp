/*
 * Tests an allocator that hands out address ranges and keeps its books in nodes the caller owns.
 * The nodes form a circle in address order, closed by an anchor that describes the region.
 * Appending links an empty range behind a given node; korangeListAlloc then searches for a gap
 * from there onwards, while korangeListPlace asks for one exact spot, and both may move the node
 * within the circle. A refusal answers KORANGE_NONE and leaves range and place as they were.
 */
#include "kernel/base/korange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Region : ::testing::Test {
  // start holds the region's end and size the negated region size, so start + size wraps round to
  // the base. For 0xFF bytes at 0xFFFFFF00 that is 0xFFFFFFFF and 0xFFFFFF01.
  korangeNode anchor;
  korangeNode n[6];

  void SetUp() override { ASSERT_EQ(korangeNodeInit(&anchor, 1024, 0), &anchor); }
  // Starts again with an empty circle. Nodes linked before are simply forgotten, so the same node
  // can be added once more.
  void reset(uint32_t size, uint32_t base) { ASSERT_EQ(korangeNodeInit(&anchor, size, base), &anchor); }
  // Links the node first in the circle, so its range begins at the region's base and a search from
  // it covers the region from there.
  korangeNode* add(int i) { return korangeListAppend(&anchor, &n[i]); }

  // The circle from the anchor onwards as (start, size) pairs; checks the
  // back links and the address order on the way.
  std::vector<std::pair<uint32_t, uint32_t>> ranges() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Wraps round to the region's base, the lowest address a range may have.
    uint32_t low = anchor.start + anchor.size;
    kolistNode* a = &anchor.link;
    // The limit of 8 ends the walk if the circle is broken; the fixture has only six nodes.
    for (kolistNode* p = a->next; p != a && out.size() < 8; p = p->next) {
      EXPECT_EQ(p->next->prev, p);
      // Valid only as long as link is the first member of korangeNode.
      korangeNode* r = reinterpret_cast<korangeNode*>(p);
      EXPECT_GE(r->start, low);
      EXPECT_LE(r->start + r->size, anchor.start);
      low = r->start + r->size;
      out.emplace_back(r->start, r->size);
    }
    return out;
  }
  korangeInfo info() {
    korangeInfo i;
    EXPECT_EQ(korangeListInfo(&anchor, &i), &i);
    return i;
  }
};

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(Region, AllocAlignedThenPlaceInUsedSpaceFails) {
  EXPECT_EQ(korangeListAlloc(add(0), 100, 64), 0u);
  // The first range ends at 100, and the next multiple of 64 is 128.
  EXPECT_EQ(korangeListAlloc(add(1), 100, 64), 128u);
  korangeNode* third = add(2);
  EXPECT_EQ(korangeListPlace(third, 50, 10), KORANGE_NONE);
  // A refused node keeps its range and place.
  EXPECT_EQ(korangeNodeStart(third), 0u);
  EXPECT_EQ(korangeNodeSize(third), 0u);
  EXPECT_EQ(anchor.link.next, &third->link);
  EXPECT_EQ(ranges(), (Ranges{{0, 0}, {0, 100}, {128, 100}}));
  korangeInfo i = info();
  EXPECT_EQ(i.regionSize, 1024u);
  // Free bytes include the gap from 100 to 128, and the empty range counts among the three.
  EXPECT_EQ(i.freeBytes, 824u);
  EXPECT_EQ(i.usedBytes, 200u);
  EXPECT_EQ(i.ranges, 3u);
}

TEST_F(Region, AppendStartsAtPositionsEnd) {
  korangeListPlace(add(0), 300, 50);
  korangeNode* after = korangeListAppend(&n[0], &n[1]);
  EXPECT_EQ(after, &n[1]);
  EXPECT_EQ(korangeNodeStart(after), 350u);
  EXPECT_EQ(korangeNodeSize(after), 0u);
  EXPECT_EQ(n[0].link.next, &after->link);
  EXPECT_EQ(korangeNodeStart(add(2)), 0u);
}

TEST_F(Region, SizeZeroGoesToRegionStartUnaligned) {
  reset(1024, 0x1001);
  EXPECT_EQ(korangeListAlloc(add(0), 100, 0), 0x1001u);
  korangeNode* empty = korangeListAppend(&n[0], &n[1]);
  // Size zero ignores the alignment, which would otherwise have given 0x1040.
  EXPECT_EQ(korangeListAlloc(empty, 0, 64), 0x1001u);
  EXPECT_EQ(korangeNodeSize(empty), 0u);
  EXPECT_EQ(anchor.link.next, &empty->link);
  // A used range shrunk to nothing moves back to the start as well.
  korangeListPlace(&n[0], 0x1200, 16);
  EXPECT_EQ(korangeListAlloc(&n[0], 0, 0), 0x1001u);
}

struct AlignCase {
  uint32_t base;
  uint32_t alignment;
  uint32_t expected;
};

// The highest set bit of the alignment is the power of two and the remaining bits are the phase.
// The result is the first address from the base on that leaves this phase: 6 is 4 + 2, so base 7
// gives 10, and 0x1004 takes base 0x1005 to 0x2004. Alignments 0 and 1 change nothing.
TEST_F(Region, AlignmentIsPowerOfTwoPlusPhase) {
  const AlignCase cases[] = {
      {0, 0, 0},           {3, 0, 3},           {3, 1, 3},           {3, 4, 4},
      {3, 6, 6},           {7, 6, 10},          {0, 3, 1},           {0x1001, 0x1000, 0x2000},
      {0x1001, 0x1004, 0x1004}, {0x1005, 0x1004, 0x2004}, {0x1004, 0x1004, 0x1004},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " alignment " << c.alignment);
    reset(0x10000, c.base);
    EXPECT_EQ(korangeListAlloc(add(0), 16, c.alignment), c.expected);
  }
  // The phase applies to every later placement too.
  reset(0x10000, 0);
  EXPECT_EQ(korangeListAlloc(add(0), 8, 0x1004), 4u);
  EXPECT_EQ(korangeListAlloc(korangeListAppend(&n[0], &n[1]), 8, 0x1004), 0x1004u);
}

TEST_F(Region, AlignmentBeyondRegionFailsWithoutChange) {
  reset(1024, 16);
  korangeNode* node = add(0);
  // The first multiple of 0x1000 lies beyond the region's end at 1040.
  EXPECT_EQ(korangeListAlloc(node, 16, 0x1000), KORANGE_NONE);
  EXPECT_EQ(korangeNodeStart(node), 16u);
  EXPECT_EQ(korangeListAlloc(node, 1025, 0), KORANGE_NONE);
  // The node's own empty range does not stand in the way, so the whole region can be had.
  EXPECT_EQ(korangeListAlloc(node, 1024, 0), 16u);
}

TEST_F(Region, AlignmentMustNotWrapPastTheTop) {
  // The next 4 KiB boundary above the region is 2^32, that is 0.
  reset(0xFFE, 0xFFFFF001);
  korangeNode* node = add(0);
  EXPECT_EQ(korangeListAlloc(node, 16, 0x1000), KORANGE_NONE);
  EXPECT_EQ(korangeNodeStart(node), 0xFFFFF001u);
  EXPECT_EQ(korangeListAlloc(node, 16, 16), 0xFFFFF010u);
}

TEST_F(Region, AllocSearchesOnwardsFromTheNodesPlace) {
  korangeListPlace(add(0), 0, 100);
  korangeListPlace(korangeListAppend(&n[0], &n[1]), 500, 100);
  // The gap from 100 to 500 is passed over because it lies behind the node.
  EXPECT_EQ(korangeListAlloc(korangeListAppend(&n[1], &n[2]), 50, 0), 600u);
  EXPECT_EQ(korangeListAlloc(add(3), 50, 0), 100u);
  // Wraps round the anchor to the region start when nothing fits ahead.
  korangeListPlace(&n[2], 974, 50);
  // The node starts at 1024, the region's end. After the wrap, 0 to 150 is taken, and the gap from
  // 150 to 500 is the first that holds 200.
  EXPECT_EQ(korangeListAlloc(korangeListAppend(&n[2], &n[4]), 200, 0), 150u);
  EXPECT_EQ(ranges(), (Ranges{{0, 100}, {100, 50}, {150, 200}, {500, 100}, {974, 50}}));
}

TEST_F(Region, ResizeTreatsOwnRangeAsFree) {
  korangeListPlace(add(0), 0, 100);
  korangeListPlace(korangeListAppend(&n[0], &n[1]), 100, 100);
  EXPECT_EQ(korangeListAlloc(&n[0], 100, 0), 0u);
  EXPECT_EQ(korangeListAlloc(&n[0], 60, 0), 0u);
  // Its own 100 bytes end where the neighbour begins, so 150 do not fit there. The node moves
  // behind the neighbour and the circle is reordered.
  EXPECT_EQ(korangeListAlloc(&n[0], 150, 0), 200u);
  EXPECT_EQ(ranges(), (Ranges{{100, 100}, {200, 150}}));
  EXPECT_EQ(korangeListFind(&anchor, 50), nullptr);
  EXPECT_EQ(korangeListFind(&anchor, 250), &n[0]);
}

TEST_F(Region, PlaceNeedsOneWholeGap) {
  korangeListPlace(add(0), 0, 100);
  korangeListPlace(korangeListAppend(&n[0], &n[1]), 200, 100);
  korangeNode* node = add(2);
  EXPECT_EQ(korangeListPlace(node, 99, 10), KORANGE_NONE);
  EXPECT_EQ(korangeListPlace(node, 150, 51), KORANGE_NONE);
  EXPECT_EQ(korangeListPlace(node, 1000, 25), KORANGE_NONE);
  // The end wraps to 0x10, which would pass a plain comparison with the region's end.
  EXPECT_EQ(korangeListPlace(node, 0xFFFFFFF0u, 0x20), KORANGE_NONE);
  EXPECT_EQ(korangeListPlace(node, 50, 0), KORANGE_NONE);  // inside [0,100)
  EXPECT_EQ(ranges(), (Ranges{{0, 0}, {0, 100}, {200, 100}}));
  EXPECT_EQ(korangeListPlace(node, 100, 100), 100u);
  EXPECT_EQ(korangeListPlace(korangeListAppend(&n[1], &n[3]), 1000, 24), 1000u);
  EXPECT_EQ(ranges(), (Ranges{{0, 100}, {100, 100}, {200, 100}, {1000, 24}}));
  EXPECT_EQ(info().freeBytes, 1024u - 324u);
}

TEST_F(Region, RemoveLeavesEmptyRangeAtRegionStart) {
  reset(1024, 0x4000);
  korangeListAlloc(add(0), 100, 0);
  korangeNode* node = korangeListAppend(&n[0], &n[1]);
  EXPECT_EQ(korangeListAlloc(node, 100, 0), 0x4064u);
  korangeListRemove(node);
  EXPECT_EQ(korangeNodeStart(node), 0x4000u);
  EXPECT_EQ(korangeNodeSize(node), 0u);
  // A node linked to itself is in no circle.
  EXPECT_EQ(node->link.next, &node->link);
  EXPECT_EQ(node->link.prev, &node->link);
  EXPECT_EQ(ranges(), (Ranges{{0x4000, 100}}));
  EXPECT_EQ(info().ranges, 1u);
}

TEST_F(Region, FindByAddress) {
  korangeListPlace(add(0), 0, 100);
  korangeListPlace(korangeListAppend(&n[0], &n[1]), 300, 1);
  korangeListAppend(&n[1], &n[2]);  // empty range at 301
  EXPECT_EQ(korangeListFind(&anchor, 0), &n[0]);
  EXPECT_EQ(korangeListFind(&anchor, 99), &n[0]);
  // The end is exclusive: a range of 100 bytes at 0 covers 0 to 99.
  EXPECT_EQ(korangeListFind(&anchor, 100), nullptr);
  EXPECT_EQ(korangeListFind(&anchor, 300), &n[1]);
  // An empty range covers no address, not even its own start.
  EXPECT_EQ(korangeListFind(&anchor, 301), nullptr);
  EXPECT_EQ(korangeListFind(&anchor, 2000), nullptr);
}

TEST_F(Region, ResizeKeepsLastRangeCovered) {
  korangeListPlace(add(0), 900, 100);
  EXPECT_EQ(korangeRegionResize(&anchor, 2048), 2048u);
  EXPECT_EQ(korangeListAlloc(korangeListAppend(&n[0], &n[1]), 1000, 0), 1000u);
  // Refused, as the last range ends at 2000; the answer is the size still in force.
  EXPECT_EQ(korangeRegionResize(&anchor, 1999), 2048u);
  EXPECT_EQ(korangeRegionResize(&anchor, 2000), 2000u);
  EXPECT_EQ(korangeRegionResize(&anchor, 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(korangeRegionResize(&anchor, 2000), 2000u);
  EXPECT_EQ(info().regionSize, 2000u);
  EXPECT_EQ(info().freeBytes, 900u);

  korangeNode empty;
  korangeNodeInit(&empty, 64, 0x100);
  EXPECT_EQ(korangeRegionResize(&empty, 16), 16u);
  EXPECT_EQ(korangeRegionResize(&empty, 0), 16u);  // would no longer be an anchor
  EXPECT_EQ(korangeRegionResize(&empty, 0xFFFFFF00u), 16u);  // end past 32 bits
  EXPECT_EQ(korangeNodeStart(&empty), 0x110u);
}

TEST_F(Region, InitRefusesOverflowAndEmptyRegion) {
  korangeNode a;
  // The end would be 2^32, which does not fit in 32 bits; one byte less is accepted below.
  EXPECT_EQ(korangeNodeInit(&a, 0x100, 0xFFFFFF00u), nullptr);
  EXPECT_EQ(korangeNodeInit(&a, 0, 0x100), nullptr);
  ASSERT_EQ(korangeNodeInit(&a, 0xFF, 0xFFFFFF00u), &a);
  EXPECT_EQ(korangeNodeStart(&a), 0xFFFFFFFFu);
  EXPECT_EQ(korangeNodeSize(&a), 0xFFFFFF01u);
  EXPECT_EQ(a.link.next, &a.link);
}

TEST_F(Region, InfoFromAnyNodeAndRefusals) {
  korangeListAlloc(add(0), 10, 0);
  korangeListAlloc(korangeListAppend(&n[0], &n[1]), 20, 0);
  korangeInfo i;
  // The question may start at an ordinary node, since the circle leads on to the anchor.
  ASSERT_EQ(korangeListInfo(&n[1], &i), &i);
  EXPECT_EQ(i.regionSize, 1024u);
  EXPECT_EQ(i.usedBytes, 30u);
  EXPECT_EQ(i.freeBytes, 994u);
  EXPECT_EQ(i.ranges, 2u);

  // The filler shows that a refused call really writes zeros instead of leaving the struct alone.
  std::memset(&i, 0xAB, sizeof i);
  EXPECT_EQ(korangeListInfo(nullptr, &i), nullptr);
  EXPECT_EQ(i.regionSize | i.freeBytes | i.usedBytes | i.ranges, 0u);
  korangeNode alone;
  // A circle of one ordinary range has no anchor, so neither info nor alloc can learn the region
  // from it.
  kolistNodeInit(&alone.link);
  alone.start = 5;
  alone.size = 5;
  std::memset(&i, 0xAB, sizeof i);
  EXPECT_EQ(korangeListInfo(&alone, &i), nullptr);
  EXPECT_EQ(i.regionSize | i.freeBytes | i.usedBytes | i.ranges, 0u);
  EXPECT_EQ(korangeListAlloc(&alone, 1, 0), KORANGE_NONE);
}

}  // namespace
