/*
 * Exercises an intrusive red-black tree against a multiset model, a table of search modes and
 * deliberately damaged links. Tree pairs a kortree with storage for its records, and its in-order
 * walk supplies the keys or nodes that tests compare with what they expect. kortreeCheck judges
 * the structure after changes, and blackHeight adds the one property that it leaves out. Helpers
 * cast between node and record in both directions, so the node must stay the record's first
 * member.
 */
#include "kernel/base/kortree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/test_seed.h"

namespace {

struct Item {
  kortreeNode node;  // first, so the default create's cast is the record
  int key;
};

// Gives the sign of key against node by comparing, not subtracting, so far-apart ints cannot
// overflow. The key arrives as a pointer to int, which is why callers pass &it->key.
int compareKey(const void* key, kortreeNode* node, uintptr_t) {
  int k = *static_cast<const int*>(key);
  int n = reinterpret_cast<Item*>(node)->key;
  return k < n ? -1 : (k > n ? 1 : 0);
}

// Shared by all tests that install countingCreate, so each one resets it to 0 just before the
// insert it wants to measure.
int createCalls = 0;
// Hands back the insert's data argument as the node, so that argument must point at a record that
// begins with its node.
kortreeNode* countingCreate(const void*, void* data, uintptr_t) {
  ++createCalls;
  return static_cast<kortreeNode*>(data);
}

// Stands for a create that fails, such as an allocation that cannot be met.
kortreeNode* refuseCreate(const void*, void*, uintptr_t) { return nullptr; }

// A null node reads as -1, the same value as kNull, so keys stored in these trees must not be
// negative.
int keyOf(kortreeNode* n) { return n ? reinterpret_cast<Item*>(n)->key : -1; }

// A small tree of items that live as long as the fixture; deque keeps
// their addresses stable as items are added.
struct Tree {
  // Leaf links point at the sentinel inside this member, so a filled Tree must not be copied or
  // moved: the nodes would still refer to the old sentinel.
  kortree tree;
  std::deque<Item> items;

  explicit Tree(bool duplicates) {
    kortreeInit(&tree, compareKey, nullptr, 0, duplicates ? KORTREE_DUPLICATES : 0);
  }
  // The record stays in items even when the tree refuses it as a duplicate, because the insert's
  // result is ignored. The returned Item is therefore linked only if its key was new or duplicates
  // are allowed.
  Item* add(int key) {
    items.push_back(Item{{}, key});
    Item* it = &items.back();
    kortreeInsert(&tree, &it->key, it);
    return it;
  }
  // Collects nodes by identity, not by key, so that callers can tell records with equal keys
  // apart.
  std::vector<kortreeNode*> inOrder() {
    std::vector<kortreeNode*> out;
    kortreeNode* iter;
    kortreeIterBegin(&tree, &iter);
    while (kortreeNode* n = kortreeIterNext(&iter)) out.push_back(n);
    return out;
  }
  std::vector<int> keys() {
    std::vector<int> out;
    for (kortreeNode* n : inOrder()) out.push_back(keyOf(n));
    return out;
  }
};

// The check leaves black heights alone; the model test verifies them here
// so that a broken rebalance cannot hide behind it. -1 on mismatch.
int blackHeight(const kortree* t, const kortreeNode* n) {
  // The sentinel stands for every missing child and counts as one black node, so a valid tree,
  // even an empty one, has a height of at least 1.
  if (n == &t->sentinel) return 1;
  int l = blackHeight(t, n->left);
  int r = blackHeight(t, n->right);
  // A failure on the left is caught by l < 0. One on the right alone is caught by l != r, since l
  // is then at least 1 and r is -1.
  if (l < 0 || l != r) return -1;
  return l + (n->colour == 0 ? 1 : 0);
}

// Applies 10000 random inserts and removals to the tree and to a multiset, comparing the two as it
// goes. Records wander between pool, live and freed: live holds exactly those linked in the tree,
// freed those that may be used again.
void runModel(bool duplicates, uint32_t seed) {
  std::mt19937 rng(seed);
  Tree t(duplicates);
  std::multiset<int> shadow;
  std::vector<Item*> live;
  // One slot per step is enough, since a step takes at most one new record. The vector is never
  // resized, so the node addresses held by the tree stay valid.
  std::vector<Item> pool(10000);
  size_t nextFree = 0;
  std::vector<Item*> freed;
  t.tree.create = countingCreate;

  for (int step = 0; step < 10000; ++step) {
    // An empty tree forces an insert, as there is nothing to remove. Otherwise about 60 in 100
    // steps insert, so the tree tends to grow.
    bool insert = live.empty() || rng() % 100 < 60;
    if (insert) {
      Item* it;
      if (!freed.empty()) {
        // Reused records are preferred, so insertion often meets nodes that were linked in the
        // tree before.
        it = freed.back();
        freed.pop_back();
      } else {
        it = &pool[nextFree++];
      }
      // Only 700 possible keys over thousands of inserts make collisions frequent.
      it->key = static_cast<int>(rng() % 700);
      createCalls = 0;
      kortreeNode* got = kortreeInsert(&t.tree, &it->key, it);
      // The shadow has not been updated yet, so this still tells whether the key was there before
      // the insert above.
      bool present = shadow.count(it->key) != 0;
      if (!duplicates && present) {
        // A duplicate must be noticed before create runs; otherwise a record would be made that
        // nobody links.
        ASSERT_EQ(createCalls, 0) << "step " << step;
        ASSERT_NE(got, &it->node);
        ASSERT_EQ(keyOf(got), it->key);
        freed.push_back(it);
      } else {
        ASSERT_EQ(got, &it->node) << "step " << step;
        shadow.insert(it->key);
        live.push_back(it);
      }
    } else {
      size_t idx = rng() % live.size();
      Item* it = live[idx];
      ASSERT_EQ(kortreeRemove(&t.tree, &it->node), &it->node);
      // Erasing through an iterator drops one copy. Erasing by key would drop all equal keys while
      // the tree lost just one node.
      shadow.erase(shadow.find(it->key));
      // The last entry fills the gap, which scrambles live. That does no harm, because nodes are
      // compared after sorting by address.
      live[idx] = live.back();
      live.pop_back();
      freed.push_back(it);
    }
    const char* msg = nullptr;
    ASSERT_EQ(kortreeCheck(&t.tree, 58, &msg), 0) << "step " << step << ": " << (msg ? msg : "");
    // The full comparison walks the whole tree, so it runs at intervals and once more on the final
    // step.
    if (step % 500 == 0 || step == 9999) {
      std::vector<kortreeNode*> nodes = t.inOrder();
      std::vector<int> keys;
      for (kortreeNode* n : nodes) keys.push_back(keyOf(n));
      ASSERT_EQ(keys, std::vector<int>(shadow.begin(), shadow.end())) << "step " << step;
      std::vector<kortreeNode*> expect;
      for (Item* it : live) expect.push_back(&it->node);
      std::sort(expect.begin(), expect.end());
      std::sort(nodes.begin(), nodes.end());
      // Equal keys would hide a swapped or lost record, so the set of node addresses has to match
      // as well.
      ASSERT_EQ(nodes, expect) << "step " << step;
      ASSERT_GT(blackHeight(&t.tree, t.tree.root), 0) << "step " << step;
    }
  }
}

TEST(Kortree, RandomInsertRemoveMatchesModelWithoutDuplicates) {
  runModel(false, testsupport::testSeed(0x5eed1140));
}

TEST(Kortree, RandomInsertRemoveMatchesModelWithDuplicates) {
  runModel(true, testsupport::testSeed(0x5eed1141));
}

TEST(Kortree, AscendingInsertsStayConsistentAndShallow) {
  Tree t(false);
  for (int k = 0; k < 1000; ++k) t.add(k);
  // Without rebalancing, ascending keys would form a chain of 999 right steps. Passing with a
  // nesting budget of 58 is what shows that the tree is shallow.
  EXPECT_EQ(kortreeCheck(&t.tree, 58, nullptr), 0);
  EXPECT_GT(blackHeight(&t.tree, t.tree.root), 0);
  EXPECT_EQ(t.keys().size(), 1000u);
}

TEST(Kortree, InsertExistingKeyWithoutDuplicatesKeepsNodeAndSkipsCreate) {
  Tree t(false);
  Item* first = t.add(7);
  // Installed after the first insert, so the counter can only reflect the second one.
  t.tree.create = countingCreate;
  createCalls = 0;
  Item other{{}, 7};
  EXPECT_EQ(kortreeInsert(&t.tree, &other.key, &other), &first->node);
  EXPECT_EQ(createCalls, 0);
  EXPECT_EQ(t.keys(), std::vector<int>{7});
  EXPECT_EQ(kortreeFind(&t.tree, &other.key), &first->node);
}

TEST(Kortree, RefusedCreateLeavesTreeUnchanged) {
  Tree t(true);
  t.add(1);
  t.add(2);
  t.tree.create = refuseCreate;
  int key = 3;
  // The key is new, so the insert does reach create. Its null has to come back to the caller with
  // no link or count changed.
  EXPECT_EQ(kortreeInsert(&t.tree, &key, nullptr), nullptr);
  EXPECT_EQ(t.keys(), (std::vector<int>{1, 2}));
  EXPECT_EQ(kortreeCheck(&t.tree, 58, nullptr), 0);
}

TEST(Kortree, NullArgumentsAnswerNull) {
  kortree tree;
  kortreeNode* iter = nullptr;
  int key = 0;
  EXPECT_EQ(kortreeInit(nullptr, compareKey, nullptr, 0, 0), nullptr);
  ASSERT_EQ(kortreeInit(&tree, compareKey, nullptr, 0, 0), &tree);
  EXPECT_EQ(kortreeInsert(nullptr, &key, nullptr), nullptr);
  EXPECT_EQ(kortreeFind(nullptr, &key), nullptr);
  EXPECT_EQ(kortreeRemove(&tree, nullptr), nullptr);
  EXPECT_EQ(kortreeRemove(nullptr, tree.root), nullptr);
  EXPECT_EQ(kortreeIterBegin(nullptr, &iter), nullptr);
  EXPECT_EQ(kortreeIterBegin(&tree, nullptr), nullptr);
  EXPECT_EQ(kortreeIterNext(nullptr), nullptr);
  EXPECT_EQ(kortreeSearch(nullptr, KORTREE_FIRST, &key), nullptr);
  // A preset text shows that a null tree yields -1 without a message, so callers cannot rely on
  // msg being set after every failure.
  const char* msg = "untouched";
  EXPECT_EQ(kortreeCheck(nullptr, 58, &msg), -1);
  EXPECT_STREQ(msg, "untouched");
  // An empty tree is consistent and iterates nothing.
  EXPECT_EQ(kortreeCheck(&tree, 58, &msg), 0);
  ASSERT_EQ(kortreeIterBegin(&tree, &iter), &iter);
  EXPECT_EQ(kortreeIterNext(&iter), nullptr);
}

TEST(Kortree, DefaultsOrderNodesByAddress) {
  kortree tree;
  kortreeInit(&tree, nullptr, nullptr, 0, 0);
  std::vector<kortreeNode> nodes(20);
  std::vector<size_t> order(nodes.size());
  // 7 and 20 share no factor, so the indices run 0, 7, 14, 1, 8 and so on, hitting each of the 20
  // once in mixed order.
  for (size_t i = 0; i < order.size(); ++i) order[i] = (i * 7) % order.size();
  // With the default comparison the node's own address is the key, so key and data are the same
  // pointer.
  for (size_t i : order) ASSERT_EQ(kortreeInsert(&tree, &nodes[i], &nodes[i]), &nodes[i]);
  // The same node again is a duplicate key.
  EXPECT_EQ(kortreeInsert(&tree, &nodes[3], &nodes[3]), &nodes[3]);
  EXPECT_EQ(kortreeFind(&tree, &nodes[11]), &nodes[11]);
  kortreeNode* iter;
  kortreeIterBegin(&tree, &iter);
  // Vector elements lie at rising addresses, so index order is the order the tree must give.
  for (kortreeNode& n : nodes) EXPECT_EQ(kortreeIterNext(&iter), &n);
  EXPECT_EQ(kortreeIterNext(&iter), nullptr);
}

enum Shape { Plain, Dups, Empty };
constexpr int kNull = -1;
// Which of several equal nodes an exact search finds depends on the tree's shape, so rows for
// duplicates name the expected result relative to that node instead of by key.
constexpr int kAfterFound = -2;   // in-order follower of the node mode 0 finds
constexpr int kBeforeFound = -3;  // in-order predecessor of that node

// An expected value of kNull or more is compared with keyOf of the result; the two lower values
// are markers resolved at run time.
struct SearchCase {
  Shape shape;
  int key;
  int mode;
  int expected;
};

// Key 25 in Plain shows how the modes differ: KORTREE_NEXT gives 30, while KORTREE_AFTER_EQ gives
// null because it needs an exact match first. In Dups, KORTREE_NEXT from 20 skips all equal keys
// and lands on 30. KORTREE_FIRST and KORTREE_LAST ignore the key, and mode numbers such as 9, -1
// and 42 find nothing.
const SearchCase kSearchCases[] = {
    // Plain: 10 20 30 40 50
    {Plain, 30, KORTREE_EQ, 30},
    {Plain, 5, KORTREE_EQ, kNull},
    {Plain, 25, KORTREE_EQ, kNull},
    {Plain, 55, KORTREE_EQ, kNull},
    {Plain, 30, KORTREE_EQ_OR_NEXT, 30},
    {Plain, 5, KORTREE_EQ_OR_NEXT, 10},
    {Plain, 25, KORTREE_EQ_OR_NEXT, 30},
    {Plain, 55, KORTREE_EQ_OR_NEXT, kNull},
    {Plain, 30, KORTREE_EQ_OR_PREV, 30},
    {Plain, 5, KORTREE_EQ_OR_PREV, kNull},
    {Plain, 25, KORTREE_EQ_OR_PREV, 20},
    {Plain, 55, KORTREE_EQ_OR_PREV, 50},
    {Plain, 30, KORTREE_PREV, 20},
    {Plain, 10, KORTREE_PREV, kNull},
    {Plain, 5, KORTREE_PREV, kNull},
    {Plain, 25, KORTREE_PREV, 20},
    {Plain, 55, KORTREE_PREV, 50},
    {Plain, 30, KORTREE_NEXT, 40},
    {Plain, 50, KORTREE_NEXT, kNull},
    {Plain, 5, KORTREE_NEXT, 10},
    {Plain, 25, KORTREE_NEXT, 30},
    {Plain, 55, KORTREE_NEXT, kNull},
    {Plain, 30, KORTREE_AFTER_EQ, 40},
    {Plain, 50, KORTREE_AFTER_EQ, kNull},
    {Plain, 25, KORTREE_AFTER_EQ, kNull},
    {Plain, 30, KORTREE_BEFORE_EQ, 20},
    {Plain, 10, KORTREE_BEFORE_EQ, kNull},
    {Plain, 25, KORTREE_BEFORE_EQ, kNull},
    {Plain, 999, KORTREE_FIRST, 10},
    {Plain, -999, KORTREE_LAST, 50},
    {Plain, 30, 9, kNull},
    {Plain, 30, -1, kNull},
    // Dups: 10 20 20 20 30 40 50 50
    {Dups, 20, KORTREE_EQ, 20},
    {Dups, 20, KORTREE_EQ_OR_NEXT, 20},
    {Dups, 15, KORTREE_EQ_OR_NEXT, 20},
    {Dups, 25, KORTREE_EQ_OR_NEXT, 30},
    {Dups, 20, KORTREE_EQ_OR_PREV, 20},
    {Dups, 25, KORTREE_EQ_OR_PREV, 20},
    {Dups, 20, KORTREE_PREV, 10},
    {Dups, 50, KORTREE_PREV, 40},
    {Dups, 20, KORTREE_NEXT, 30},
    {Dups, 50, KORTREE_NEXT, kNull},
    {Dups, 25, KORTREE_NEXT, 30},
    {Dups, 20, KORTREE_AFTER_EQ, kAfterFound},
    {Dups, 20, KORTREE_BEFORE_EQ, kBeforeFound},
    {Dups, 50, KORTREE_AFTER_EQ, kAfterFound},
    {Dups, 35, KORTREE_AFTER_EQ, kNull},
    {Dups, 35, KORTREE_BEFORE_EQ, kNull},
    {Dups, 0, KORTREE_FIRST, 10},
    {Dups, 0, KORTREE_LAST, 50},
    {Dups, 20, 42, kNull},
    // Empty
    {Empty, 30, KORTREE_EQ, kNull},
    {Empty, 30, KORTREE_EQ_OR_NEXT, kNull},
    {Empty, 30, KORTREE_EQ_OR_PREV, kNull},
    {Empty, 30, KORTREE_PREV, kNull},
    {Empty, 30, KORTREE_NEXT, kNull},
    {Empty, 30, KORTREE_AFTER_EQ, kNull},
    {Empty, 30, KORTREE_BEFORE_EQ, kNull},
    {Empty, 30, KORTREE_FIRST, kNull},
    {Empty, 30, KORTREE_LAST, kNull},
};

TEST(Kortree, SearchModes) {
  Tree plain(false), dups(true), empty(false);
  for (int k : {30, 10, 50, 20, 40}) plain.add(k);
  for (int k : {20, 50, 10, 20, 30, 50, 40, 20}) dups.add(k);
  ASSERT_EQ(dups.keys(), (std::vector<int>{10, 20, 20, 20, 30, 40, 50, 50}));
  for (const SearchCase& c : kSearchCases) {
    Tree& t = c.shape == Plain ? plain : (c.shape == Dups ? dups : empty);
    kortreeNode* got = kortreeSearch(&t.tree, c.mode, &c.key);
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " key " + std::to_string(c.key) + " mode " +
                 std::to_string(c.mode));
    if (c.expected >= kNull) {
      EXPECT_EQ(keyOf(got), c.expected);
      continue;
    }
    std::vector<kortreeNode*> order = t.inOrder();
    // Repeats the exact search on the unchanged tree to locate the reference node, whose
    // neighbours in the in-order list are then the expected answers.
    auto found = std::find(order.begin(), order.end(), kortreeSearch(&t.tree, KORTREE_EQ, &c.key));
    ASSERT_NE(found, order.end());
    // A reference node at either end of the list has no neighbour on that side, so null is
    // expected there.
    if (c.expected == kAfterFound)
      EXPECT_EQ(got, found + 1 == order.end() ? nullptr : found[1]);
    else
      EXPECT_EQ(got, found == order.begin() ? nullptr : found[-1]);
  }
}

// Removes the first node and then each every-th one while the iteration runs. This works only if
// the iterator has already moved on from a node when it hands that node out, and if rebalancing
// leaves its position valid.
void removeWhileIterating(bool duplicates, int every) {
  Tree t(duplicates);
  std::mt19937 rng(testsupport::testSeed(0x17e2));
  // 300 draws from 60 keys guarantee many duplicates, while 100000 keys make them rare.
  for (int i = 0; i < 300; ++i) t.add(static_cast<int>(rng() % (duplicates ? 60 : 100000)));
  std::vector<kortreeNode*> before = t.inOrder();
  std::vector<kortreeNode*> visited, kept;
  kortreeNode* iter;
  kortreeIterBegin(&t.tree, &iter);
  int i = 0;
  while (kortreeNode* n = kortreeIterNext(&iter)) {
    visited.push_back(n);
    if (i++ % every == 0) {
      ASSERT_EQ(kortreeRemove(&t.tree, n), n);
      ASSERT_EQ(kortreeCheck(&t.tree, 58, nullptr), 0);
    } else {
      kept.push_back(n);
    }
  }
  // Compared with the snapshot taken before any removal, so a node skipped or visited twice shows
  // up here.
  EXPECT_EQ(visited, before);
  EXPECT_EQ(t.inOrder(), kept);
}

TEST(Kortree, RemovingIteratedNodeKeepsIterationWhole) {
  // A step of 1 empties the tree completely; the larger steps leave survivors whose order is
  // checked too.
  removeWhileIterating(false, 1);
  removeWhileIterating(false, 2);
  removeWhileIterating(true, 1);
  removeWhileIterating(true, 3);
}

struct Visit {
  int key, order, depth;
  // The defaulted comparison lets whole vectors of visits be compared at once.
  bool operator==(const Visit&) const = default;
};

void recordVisit(kortreeNode* node, int order, int depth, void* user) {
  static_cast<std::vector<Visit>*>(user)->push_back({keyOf(node), order, depth});
}

TEST(Kortree, WalkVisitsEachNodeThreeTimesWithDepth) {
  Tree t(false);
  for (int k : {20, 10, 30}) t.add(k);
  std::vector<Visit> got;
  kortreeWalk(&t.tree, recordVisit, &got);
  // Order 1 comes before the children, 2 between them and 4 after them. The leaf 10 gets all three
  // in a row, while those of the root 20 are spread around its subtrees.
  std::vector<Visit> expected = {{20, 1, 0}, {10, 1, 1}, {10, 2, 1}, {10, 4, 1}, {20, 2, 0},
                                 {30, 1, 1}, {30, 2, 1}, {30, 4, 1}, {20, 4, 0}};
  EXPECT_EQ(got, expected);
}

// A valid 15-node tree to damage: ascending inserts give a known shape
// with red nodes at the bottom.
struct Damaged : ::testing::Test {
  Tree t{false};
  void SetUp() override {
    for (int k = 1; k <= 15; ++k) t.add(k);
    ASSERT_EQ(kortreeCheck(&t.tree, 58, nullptr), 0);
  }
  kortreeNode* root() { return t.tree.root; }
  kortreeNode* sentinel() { return &t.tree.sentinel; }
  // Expects the check to fail with this text and to report this node. The second call passes no
  // message pointer, which must not change the result.
  void expectFault(const char* text, kortreeNode* node) {
    const char* msg = nullptr;
    // Cleared first, so that a node left over from an earlier check cannot satisfy the comparison
    // below.
    kortreeCheckFaultNode = nullptr;
    EXPECT_EQ(kortreeCheck(&t.tree, 58, &msg), -1);
    EXPECT_STREQ(msg, text);
    EXPECT_EQ(kortreeCheckFaultNode, node);
    EXPECT_EQ(kortreeCheck(&t.tree, 58, nullptr), -1);
  }
};

TEST_F(Damaged, RedRoot) {
  root()->colour = 1;
  expectFault("Root is not black!", root());
}

TEST_F(Damaged, RedFollowedByRed) {
  kortreeNode* l = root()->left;
  // Makes sure a real node is recoloured below, not the sentinel that all leaves share.
  ASSERT_NE(l->left, sentinel());
  l->colour = 1;
  l->left->colour = 1;
  // The upper of the two red nodes is the one reported.
  expectFault("Red node followed by red node!", l);
}

TEST_F(Damaged, NodePointingToItself) {
  kortreeNode* leaf = root()->left;
  while (leaf->left != sentinel()) leaf = leaf->left;
  for (kortreeNode** field : {&leaf->parent, &leaf->left, &leaf->right}) {
    // Each link is damaged alone and then restored, and the check must pass again before the next
    // one is tried.
    kortreeNode* saved = *field;
    *field = leaf;
    expectFault("Node is pointing to itself!", leaf);
    *field = saved;
    EXPECT_EQ(kortreeCheck(&t.tree, 58, nullptr), 0);
  }
}

TEST_F(Damaged, ParentPointerWrong) {
  kortreeNode* n = root()->right->right;
  // The true parent is root()->right, so this points one level too high.
  n->parent = root();
  expectFault("Pointer to parent is strange!", n);
}

TEST_F(Damaged, NodeIsBothChildrenOfItsParent) {
  kortreeNode* p = root()->left;
  kortreeNode* n = p->left;
  p->colour = n->colour = 0;  // keep the colour rule out of the way
  // n->parent is still p, so comparing parent pointers alone would find nothing wrong. The
  // displaced right subtree stays owned by the fixture's deque.
  p->right = n;
  expectFault("Pointer to parent is strange!", n);
}

TEST_F(Damaged, CycleBackToRootIsCaughtNotFollowed) {
  // The root pointing up at a descendant that points back down at it.
  kortreeNode* n = root()->left;
  root()->parent = n;
  // The two links agree with each other and so look like a proper parent and child, yet a walk
  // down from the root would come back to it for ever.
  n->left = root();
  expectFault("Pointer to parent is strange!", root());
}

int maxRightSteps(const kortree* t, const kortreeNode* n) {
  // Starting at -1 cancels the step into a missing right child: a leaf gives max(-1, -1 + 1) = 0,
  // and a node with one right leaf gives 1. Left steps add nothing.
  if (n == &t->sentinel) return -1;
  return std::max(maxRightSteps(t, n->left), maxRightSteps(t, n->right) + 1);
}

TEST_F(Damaged, NestingBudgetCountsRightSteps) {
  const char* msg = nullptr;
  int steps = std::max(maxRightSteps(&t.tree, root()), 0);
  // Keeps steps - 1 at 1 or more, so the failing call below still has a positive budget.
  ASSERT_GE(steps, 2);
  EXPECT_EQ(kortreeCheck(&t.tree, steps, &msg), 0);
  EXPECT_EQ(kortreeCheck(&t.tree, steps - 1, &msg), -1);
  EXPECT_STREQ(msg, "Nesting too deep!");
  // Left steps do not spend the budget.
  Tree leftOnly(false), rightOnly(false);
  // Inserting 2 then 1 hangs the second node on the left, which fits a budget of 0; 1 then 2 hangs
  // it on the right and needs 1.
  for (int k : {2, 1}) leftOnly.add(k);
  for (int k : {1, 2}) rightOnly.add(k);
  EXPECT_EQ(kortreeCheck(&leftOnly.tree, 0, &msg), 0);
  EXPECT_EQ(kortreeCheck(&rightOnly.tree, 0, &msg), -1);
}

}  // namespace
