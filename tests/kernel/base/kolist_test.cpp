/*
 * Checks an intrusive doubly linked list in which nodes sit inside the caller's records and
 * insert, delete and cut only change links. The `Lists` fixture owns eight records and two heads,
 * and `ids` reads a list back while checking both directions and the head. Runs taken out of a
 * list come back as rings, which the insert functions accept whole. The heads and nodes live in
 * the fixture, so nothing is allocated or freed.
 */
#include "kernel/base/kolist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Rec {
  // Has to stay the first member, because `ids` casts a node pointer straight to `Rec`.
  kolistNode link;
  int id;
};

struct Lists : ::testing::Test {
  Rec recs[8];
  kolistHead head;
  kolistHead other;

  void SetUp() override {
    for (int i = 0; i < 8; ++i) {
      recs[i].id = i;
      kolistNodeInit(&recs[i].link);
    }
    kolistHeadInit(&head);
    kolistHeadInit(&other);
  }
  kolistNode* n(int i) { return &recs[i].link; }

  // The ids from first to last; also walks backwards and checks that both
  // directions and the head's first/last words agree.
  std::vector<int> ids(kolistHead* h) {
    std::vector<int> fwd, bwd;
    // Starts at the head taken as a node and stops on null: `kolistNext` answers null after the
    // last record rather than handing out the end marker. The backward walk mirrors this from
    // `kolistEnd`.
    for (kolistNode* p = kolistNext(kolistHeadAsNode(h)); p; p = kolistNext(p)) {
      fwd.push_back(reinterpret_cast<Rec*>(p)->id);
      if (fwd.size() > 8) break;  // a broken link must not loop the test
    }
    for (kolistNode* p = kolistPrev(kolistEnd(h)); p; p = kolistPrev(p)) {
      bwd.push_back(reinterpret_cast<Rec*>(p)->id);
      if (bwd.size() > 8) break;
    }
    // Reversed, the backward walk must equal the forward one; a wrong `prev` alone would show
    // here.
    std::reverse(bwd.begin(), bwd.end());
    EXPECT_EQ(fwd, bwd);
    EXPECT_EQ(h->sentinel, nullptr);
    // An empty head points at its own two ends; otherwise `first` and `last` are real nodes whose
    // outer links lead back to those ends.
    if (fwd.empty()) {
      EXPECT_EQ(h->first, kolistEnd(h));
      EXPECT_EQ(h->last, kolistHeadAsNode(h));
    } else {
      EXPECT_EQ(h->first, n(fwd.front()));
      EXPECT_EQ(h->last, n(fwd.back()));
      EXPECT_EQ(h->first->prev, kolistHeadAsNode(h));
      EXPECT_EQ(h->last->next, kolistEnd(h));
    }
    return fwd;
  }
  void append(kolistHead* h, std::initializer_list<int> list) {
    // Inserting before the end each time keeps the order of the list given.
    for (int i : list) kolistInsertPrev(kolistEnd(h), n(i));
  }
  bool selfLinked(int i) { return n(i)->next == n(i) && n(i)->prev == n(i); }
};

TEST_F(Lists, EmptyHeadAnswersNullAndStaysUnchanged) {
  EXPECT_EQ(kolistIsEmpty(&head), 1);
  EXPECT_EQ(head.first, kolistEnd(&head));
  EXPECT_EQ(head.last, kolistHeadAsNode(&head));
  // Serves only for comparing bytes: the links in the copy still point at the ends of `head`, so
  // it is no usable list.
  kolistHead before = head;
  EXPECT_EQ(kolistNext(kolistHeadAsNode(&head)), nullptr);
  EXPECT_EQ(kolistPrev(kolistEnd(&head)), nullptr);
  EXPECT_EQ(kolistDeleteFirst(&head), nullptr);
  EXPECT_EQ(kolistDeleteLast(&head), nullptr);
  EXPECT_EQ(kolistHeadDestroy(&head), nullptr);
  EXPECT_EQ(kolistDelete(kolistHeadAsNode(&head)), nullptr);
  EXPECT_EQ(kolistDelete(kolistEnd(&head)), nullptr);
  EXPECT_EQ(std::memcmp(&before, &head, sizeof head), 0);
  EXPECT_TRUE(ids(&head).empty());
}

TEST_F(Lists, OneNodeByAppendOrPrepend) {
  EXPECT_EQ(kolistInsertPrev(kolistEnd(&head), n(1)), n(1));
  EXPECT_EQ(kolistIsEmpty(&head), 0);
  EXPECT_EQ(ids(&head), std::vector<int>{1});
  EXPECT_EQ(kolistDelete(n(1)), n(1));
  EXPECT_TRUE(selfLinked(1));
  EXPECT_EQ(kolistIsEmpty(&head), 1);
  EXPECT_TRUE(ids(&head).empty());

  EXPECT_EQ(kolistInsertNext(kolistHeadAsNode(&head), n(2)), n(2));
  EXPECT_EQ(ids(&head), std::vector<int>{2});
  EXPECT_EQ(kolistDeleteLast(&head), n(2));
  EXPECT_TRUE(selfLinked(2));
  EXPECT_EQ(kolistIsEmpty(&head), 1);
}

TEST_F(Lists, AppendPrependAndInsertAroundNodes) {
  append(&head, {1, 2});
  // From 1, 2 the steps give 0, 1, 2, then 0, 1, 5, 2 and finally 0, 1, 5, 6, 2.
  kolistInsertNext(kolistHeadAsNode(&head), n(0));
  kolistInsertNext(n(1), n(5));
  kolistInsertPrev(n(2), n(6));
  EXPECT_EQ(ids(&head), (std::vector<int>{0, 1, 5, 6, 2}));
  EXPECT_EQ(kolistNext(n(2)), nullptr);
  EXPECT_EQ(kolistPrev(n(0)), nullptr);
  EXPECT_EQ(kolistNext(n(5)), n(6));
  EXPECT_EQ(kolistPrev(n(5)), n(1));
}

TEST_F(Lists, DeleteUnlinksAndSelfLinks) {
  append(&head, {1, 2, 3, 4});
  EXPECT_EQ(kolistDelete(n(2)), n(2));
  EXPECT_TRUE(selfLinked(2));
  EXPECT_EQ(kolistDelete(n(2)), n(2));  // already alone: unchanged
  EXPECT_TRUE(selfLinked(2));
  EXPECT_EQ(kolistDeleteFirst(&head), n(1));
  EXPECT_TRUE(selfLinked(1));
  EXPECT_EQ(kolistDeleteLast(&head), n(4));
  EXPECT_TRUE(selfLinked(4));
  EXPECT_EQ(ids(&head), std::vector<int>{3});
  // The two ends cannot be deleted from a filled list either; the answer is null and record 3
  // stays.
  EXPECT_EQ(kolistDelete(kolistHeadAsNode(&head)), nullptr);
  EXPECT_EQ(kolistDelete(kolistEnd(&head)), nullptr);
  EXPECT_EQ(ids(&head), std::vector<int>{3});
}

TEST_F(Lists, HeadDestroyHandsBackARing) {
  append(&head, {1, 2, 3});
  // Returns the former first node with the last one linked round to it, so 3 leads to 1 and back.
  // The head is empty and usable again at once.
  kolistNode* ring = kolistHeadDestroy(&head);
  EXPECT_EQ(ring, n(1));
  EXPECT_EQ(n(1)->prev, n(3));
  EXPECT_EQ(n(3)->next, n(1));
  EXPECT_EQ(n(1)->next, n(2));
  EXPECT_EQ(kolistIsEmpty(&head), 1);
  EXPECT_TRUE(ids(&head).empty());
  // The ring goes back in whole and in order.
  append(&other, {6});
  // `kolistInsertNext` takes the ring by its first node and returns the last one inserted, so a
  // caller can go on inserting after it.
  EXPECT_EQ(kolistInsertNext(kolistHeadAsNode(&other), ring), n(3));
  EXPECT_EQ(ids(&other), (std::vector<int>{1, 2, 3, 6}));
}

TEST_F(Lists, CutMiddleRunOfFive) {
  append(&head, {1, 2, 3, 4, 5});
  // Closes the gap between 1 and 5 and joins 4 to 2, so the run is a ring of its own with its
  // inner links unchanged. Both arguments belong to one list, the first standing before the
  // second.
  EXPECT_EQ(kolistCut(n(2), n(4)), n(2));
  EXPECT_EQ(n(1)->next, n(5));
  EXPECT_EQ(n(5)->prev, n(1));
  EXPECT_EQ(ids(&head), (std::vector<int>{1, 5}));
  EXPECT_EQ(n(4)->next, n(2));
  EXPECT_EQ(n(2)->prev, n(4));
  EXPECT_EQ(n(2)->next, n(3));
  EXPECT_EQ(n(3)->next, n(4));
}

TEST_F(Lists, CutWholeListLeavesHeadEmpty) {
  append(&head, {1, 2, 3});
  // With no records left on either side, the gap closes between the two ends of the head, which is
  // the empty state.
  EXPECT_EQ(kolistCut(n(1), n(3)), n(1));
  EXPECT_EQ(kolistIsEmpty(&head), 1);
  EXPECT_TRUE(ids(&head).empty());
  EXPECT_EQ(n(3)->next, n(1));
}

TEST_F(Lists, InsertRingNextAndPrev) {
  append(&head, {1, 2, 3, 4, 5});
  append(&other, {6, 7});
  kolistNode* ring = kolistCut(n(2), n(4));
  // After a node: the ring is given by its first member.
  EXPECT_EQ(kolistInsertNext(n(6), ring), n(4));
  EXPECT_EQ(ids(&other), (std::vector<int>{6, 2, 3, 4, 7}));

  ring = kolistCut(n(2), n(4));
  // Before the end: the ring is given by its last member.
  EXPECT_EQ(kolistInsertPrev(kolistEnd(&head), ring->prev), n(2));
  EXPECT_EQ(ids(&head), (std::vector<int>{1, 5, 2, 3, 4}));
  EXPECT_EQ(ids(&other), (std::vector<int>{6, 7}));

  ring = kolistCut(n(2), n(3));
  // The cut took 2 and 3 out of 1, 5, 2, 3, 4; record 3 is the last of that ring and so the one to
  // pass.
  EXPECT_EQ(kolistInsertPrev(n(7), n(3)), n(2));
  EXPECT_EQ(ids(&other), (std::vector<int>{6, 2, 3, 7}));
  EXPECT_EQ(ids(&head), (std::vector<int>{1, 5, 4}));
}

TEST_F(Lists, RingIntoEmptyList) {
  append(&head, {1, 2, 3});
  kolistNode* ring = kolistHeadDestroy(&head);
  EXPECT_EQ(kolistInsertPrev(kolistEnd(&other), ring->prev), n(1));
  EXPECT_EQ(ids(&other), (std::vector<int>{1, 2, 3}));
}

}  // namespace
