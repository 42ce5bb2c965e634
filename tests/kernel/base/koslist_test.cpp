/*
 * Tests an intrusive singly linked list that tracks head, tail and count. Nearly every step goes
 * through ids, which walks the links and compares tail and count with what it saw, so a stale
 * field is caught right after the operation that left it. Fixed sequences cover removal at each
 * position, and a random run follows a vector model.
 */
#include "kernel/base/koslist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

#include "support/test_seed.h"

namespace {

// The link comes first because ids casts a node pointer straight back to its Item.
struct Item {
  koslistNode link;
  int id;
};

// Walks the list (bounded, so a broken link cannot loop the test) and
// checks that tail and count agree with it.
std::vector<int> ids(koslist* list) {
  std::vector<int> out;
  koslistNode* last = nullptr;
  // The lists here hold at most 16 nodes, so a walk that gets to 65 can only be a loop, and it
  // then fails the count comparison.
  for (koslistNode* n = koslistFirst(list); n && out.size() <= 64; n = koslistNext(list, n)) {
    out.push_back(reinterpret_cast<Item*>(n)->id);
    last = n;
  }
  // For an empty list last is still null, so tail must be null too.
  EXPECT_EQ(last, list->tail);
  EXPECT_EQ(out.size(), list->count);
  return out;
}

TEST(Slist, AppendRemoveAndWalk) {
  Item items[4] = {{{nullptr}, 0}, {{nullptr}, 1}, {{nullptr}, 2}, {{nullptr}, 3}};
  koslist list;
  koslistInit(&list);
  EXPECT_EQ(std::vector<int>{}, ids(&list));
  for (auto& it : items) EXPECT_EQ(&it.link, koslistAppend(&list, &it.link));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), ids(&list));
  // Null as the current node asks for the first one.
  EXPECT_EQ(&items[0].link, koslistNext(&list, nullptr));
  EXPECT_EQ(&items[3].link, koslistRemove(&list, &items[3].link));  // tail moves back
  // Removal also clears the node's own link, so it no longer leads back into the list.
  EXPECT_EQ(nullptr, items[3].link.next);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), ids(&list));
  EXPECT_EQ(&items[0].link, koslistRemove(&list, &items[0].link));  // head
  EXPECT_EQ(&items[1].link, koslistRemove(&list, &items[1].link));
  EXPECT_EQ((std::vector<int>{2}), ids(&list));
  EXPECT_EQ(&items[2].link, koslistRemove(&list, &items[2].link));
  EXPECT_EQ(std::vector<int>{}, ids(&list));
  EXPECT_EQ(nullptr, list.head);
  koslistAppend(&list, &items[1].link);  // an emptied list takes nodes again
  EXPECT_EQ((std::vector<int>{1}), ids(&list));
}

TEST(Slist, RemovingWhatIsNotListedChangesNothing) {
  Item a{{nullptr}, 0}, b{{nullptr}, 1}, stranger{{nullptr}, 9};
  koslist list;
  koslistInit(&list);
  EXPECT_EQ(nullptr, koslistRemove(&list, &stranger.link));  // empty list
  koslistAppend(&list, &a.link);
  koslistAppend(&list, &b.link);
  EXPECT_EQ(nullptr, koslistRemove(&list, &stranger.link));
  EXPECT_EQ(nullptr, koslistRemove(&list, nullptr));
  EXPECT_EQ((std::vector<int>{0, 1}), ids(&list));
}

TEST(Slist, RandomOperationsFollowAModel) {
  std::mt19937 rng(testsupport::testSeed(1164));
  std::vector<Item> items(16);
  for (int i = 0; i < 16; ++i) items[i] = {{nullptr}, i};
  std::vector<bool> listed(16, false);
  std::vector<int> model;
  koslist list;
  koslistInit(&list);
  for (int step = 0; step < 2000; ++step) {
    int i = static_cast<int>(rng() % 16);
    // Each Item has a single link and must not be appended while it is listed; this flag keeps the
    // random run within that rule.
    if (listed[i]) {
      ASSERT_EQ(&items[i].link, koslistRemove(&list, &items[i].link));
      model.erase(std::find(model.begin(), model.end(), i));
    } else if (rng() % 2) {
      koslistAppend(&list, &items[i].link);
      model.push_back(i);
    } else {
      ASSERT_EQ(nullptr, koslistRemove(&list, &items[i].link));
      // Nothing changed, so the flag must not be flipped below.
      continue;
    }
    listed[i] = !listed[i];
    ASSERT_EQ(model, ids(&list)) << "step " << step;
  }
}

}  // namespace
