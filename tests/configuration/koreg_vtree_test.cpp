/*
 * Exercises a tree of named keys through its insert, open, close, enumerate and delete calls. Each
 * fixture test gets a new root and ends by deleting the whole tree, which must return 0, so a test
 * has to close what it opened. Inserting or opening a key counts as one open and needs its own
 * close; a key that is still open makes a delete wait or fail. Results are read back as status
 * codes and as the names listed under a parent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "configuration/koreg_vtree.h"
#include "kernel/rtk_object.h"

namespace {

class Vtree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, iVtreeCreate(&root));
  }
  void TearDown() override {
    // Every key a test opened is closed by then, so the tree goes whole.
    EXPECT_EQ(0, iVtreeDeleteTree(root));
  }

  // Returns the key still open, so the caller owes one iVtreeCloseKey for it. Tests that need only
  // the name in the tree close the result on the spot.
  VtreeKey* insert(VtreeKey* parent, const char* name, uint32_t* existed = nullptr) {
    VtreeKey* key = nullptr;
    EXPECT_EQ(0, iVtreeInsertKey(parent, name, 0, &key, existed)) << name;
    return key;
  }

  std::vector<std::string> names(VtreeKey* parent) {
    std::vector<std::string> out;
    char buffer[64];
    // VTREE_E_NO_MORE_KEYS is the only way out, so a parent without sub-keys gives an empty list.
    for (uint32_t i = 0;; ++i) {
      // The length goes in as the room in the buffer and can come back as the size of the name, so
      // it is set again for each call.
      uint32_t length = sizeof(buffer);
      VtreeStatus st = iVtreeEnumKey(parent, i, buffer, &length);
      if (st == VTREE_E_NO_MORE_KEYS) return out;
      EXPECT_EQ(0, st);
      out.push_back(buffer);
    }
  }

  VtreeKey* root = nullptr;
};

TEST_F(Vtree, InsertedKeysEnumerateInCollationOrder) {
  for (const char* n : {"b", "a", "c", "B", "a/b", "a\\b", "a\x01"}) iVtreeCloseKey(insert(root, n));
  EXPECT_EQ((std::vector<std::string>{"B", "a", "a\\b", "a/b", "a\x01", "b", "c"}), names(root));
}

TEST(VtreeCollate, WeightsSeparatorsBeforeOtherBytes) {
  EXPECT_EQ(0, iVtreeCollate("abc", "abc"));
  EXPECT_LT(iVtreeCollate("ab", "abc"), 0);
  EXPECT_LT(iVtreeCollate("A", "a"), 0);
  EXPECT_LT(iVtreeCollate("a\\", "a/"), 0);
  EXPECT_LT(iVtreeCollate("a/", "a\x01"), 0);
  EXPECT_LT(iVtreeCollate("a\x01", "a\x02"), 0);
  // Holds only if bytes are compared as unsigned: as a signed char 0xff is -1 and would sort
  // before 0x7f.
  EXPECT_LT(iVtreeCollate("a\x7f", "a\xff"), 0);
  // A null name sorts even before the empty string and equals only another null.
  EXPECT_LT(iVtreeCollate(nullptr, ""), 0);
  EXPECT_EQ(0, iVtreeCollate(nullptr, nullptr));
}

TEST_F(Vtree, InsertingAnExistingNameOpensItAgain) {
  // Starts as neither 0 nor 1, so the check after the first insert proves that the call wrote it.
  uint32_t existed = 7;
  VtreeKey* first = insert(root, "k", &existed);
  EXPECT_EQ(0u, existed);
  VtreeKey* second = insert(root, "k", &existed);
  EXPECT_EQ(1u, existed);
  // Both opens share one pointer and differ only in the open count, which is why closing first
  // twice below settles both.
  EXPECT_EQ(first, second);
  EXPECT_EQ(0, iVtreeCloseKey(first));
  EXPECT_EQ(0, iVtreeCloseKey(first));
  EXPECT_EQ(VTREE_E_BAD_HANDLE, iVtreeCloseKey(first)) << "two opens, two closes, the third is one too many";
}

TEST_F(Vtree, ArgumentAndLookupFailures) {
  // A non-null start value, so that finding nullptr later proves the call cleared it.
  VtreeKey* key = reinterpret_cast<VtreeKey*>(1);
  EXPECT_EQ(VTREE_E_ARGUMENT, iVtreeInsertKey(root, "x", 0, nullptr, nullptr));
  EXPECT_EQ(VTREE_E_NAME_MISSING, iVtreeInsertKey(root, nullptr, 0, &key, nullptr));
  EXPECT_EQ(nullptr, key) << "the out key is cleared before anything fails";
  EXPECT_EQ(VTREE_E_ARGUMENT, iVtreeOpenKey(root, "x", nullptr));
  EXPECT_EQ(VTREE_E_NAME_MISSING, iVtreeOpenKey(root, nullptr, &key));
  EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeOpenKey(root, "m", &key)) << "empty parent";
  iVtreeCloseKey(insert(root, "b"));
  iVtreeCloseKey(insert(root, "d"));
  EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeOpenKey(root, "z", &key)) << "after the last";
  EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeOpenKey(root, "c", &key)) << "between two";
  EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeOpenKey(root, "a", &key)) << "before the first";
  // A null parent counts as a bad handle, but a null root passed to the tree delete counts as a
  // bad argument.
  EXPECT_EQ(VTREE_E_BAD_HANDLE, iVtreeInsertKey(nullptr, "x", 0, &key, nullptr));
  EXPECT_EQ(VTREE_E_ARGUMENT, iVtreeDeleteTree(nullptr));
  ASSERT_EQ(0, iVtreeOpenKey(root, "b", &key));
  EXPECT_EQ(VTREE_E_ARGUMENT, iVtreeDeleteTree(key)) << "only a root";
  // Without this close the delete in TearDown would report VTREE_E_KEY_IN_USE.
  iVtreeCloseKey(key);
}

// Closing does not delete: the name stays under root, yet the pointer is refused as a parent for
// insert, enumeration and delete.
TEST_F(Vtree, ClosedKeyIsNoLongerAValidParent) {
  VtreeKey* key = insert(root, "k");
  ASSERT_EQ(0, iVtreeCloseKey(key));
  VtreeKey* sub = nullptr;
  uint32_t length = 8;
  EXPECT_EQ(VTREE_E_BAD_HANDLE, iVtreeInsertKey(key, "s", 0, &sub, nullptr));
  EXPECT_EQ(VTREE_E_BAD_HANDLE, iVtreeEnumKey(key, 0, nullptr, &length));
  EXPECT_EQ(VTREE_E_BAD_HANDLE, iVtreeDeleteKeyBlocking(key, "s", 0));
}

TEST_F(Vtree, EnumerationBuffersAndCursor) {
  iVtreeCloseKey(insert(root, "ab"));
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // "ab" needs 3 bytes with its terminator. With room for 1 the call reports 3 and turns the first
  // x into an empty string.
  uint32_t length = 1;
  EXPECT_EQ(VTREE_E_BUFFER_SMALL, iVtreeEnumKey(root, 0, buffer, &length));
  EXPECT_EQ(3u, length);
  EXPECT_EQ('\0', buffer[0]);
  length = 0;
  // A null buffer asks for the size alone, so this succeeds although the length passed in is 0.
  EXPECT_EQ(0, iVtreeEnumKey(root, 0, nullptr, &length));
  EXPECT_EQ(3u, length);
  EXPECT_EQ(VTREE_E_ARGUMENT, iVtreeEnumKey(root, 0, buffer, nullptr));
  EXPECT_EQ(VTREE_E_NO_MORE_KEYS, iVtreeEnumKey(root, 1, nullptr, &length));

  // The cursor must follow inserts and deletes between two enumerations.
  iVtreeCloseKey(insert(root, "cd"));
  iVtreeCloseKey(insert(root, "ef"));
  EXPECT_EQ((std::vector<std::string>{"ab", "cd", "ef"}), names(root));
  length = sizeof(buffer);
  // Leaves the enumeration standing on "cd", the very key deleted next; index 1 must then give
  // "ef".
  ASSERT_EQ(0, iVtreeEnumKey(root, 1, buffer, &length));
  ASSERT_EQ(0, iVtreeDeleteKeyBlocking(root, "cd", 0));
  length = sizeof(buffer);
  ASSERT_EQ(0, iVtreeEnumKey(root, 1, buffer, &length));
  EXPECT_STREQ("ef", buffer);
  // Sorts in front of the rest, giving aa, ab, ef, so index 1 moves back from "ef" to "ab".
  iVtreeCloseKey(insert(root, "aa"));
  length = sizeof(buffer);
  ASSERT_EQ(0, iVtreeEnumKey(root, 1, buffer, &length));
  EXPECT_STREQ("ab", buffer);
}

TEST_F(Vtree, DeleteOfOpenKeyFailsAtOnceWithoutTimeOut) {
  VtreeKey* held = insert(root, "held");
  EXPECT_EQ(VTREE_E_KEY_IN_USE, iVtreeDeleteKeyBlocking(root, "held", 0));
  EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeDeleteKeyBlocking(root, "other", 0));
  EXPECT_EQ(VTREE_E_NAME_MISSING, iVtreeDeleteKeyBlocking(root, nullptr, 0));
  EXPECT_EQ(0, iVtreeCloseKey(held));
  EXPECT_EQ(0, iVtreeDeleteKeyBlocking(root, "held", 0));
  EXPECT_TRUE(names(root).empty());
}

TEST_F(Vtree, BlockingDeleteWaitsForTheLastClose) {
  VtreeKey* held = insert(root, "held");
  VtreeKey* sub = insert(held, "child");
  // Closed but still in the tree, so the later open of "child" can fail only because its parent is
  // marked.
  iVtreeCloseKey(sub);
  std::atomic<bool> marked{false};
  // Until the main thread's delete has marked the key, the polling calls get VTREE_E_KEY_IN_USE.
  // They cannot remove it themselves, since held stays open until the end of this thread.
  std::thread holder([&] {
    // Close only once the deleter is really waiting (a second delete sees
    // the mark), so the test does not depend on the scheduler.
    while (iVtreeDeleteKeyBlocking(root, "held", 0) != VTREE_E_NO_SUCH_KEY) std::this_thread::yield();
    marked = true;
    VtreeKey* reopened = nullptr;
    EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeOpenKey(held, "child", &reopened)) << "sub-keys of a marked key are gone";
    // Keeps the key open a little longer, so the deleter has to wait for the close instead of
    // finding it done.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, iVtreeCloseKey(held));
  });
  EXPECT_EQ(0, iVtreeDeleteKeyBlocking(root, "held", 1000000));
  holder.join();
  EXPECT_TRUE(marked);
  EXPECT_TRUE(names(root).empty());
  VtreeKey* key = nullptr;
  EXPECT_EQ(VTREE_E_NO_SUCH_KEY, iVtreeOpenKey(root, "held", &key));
}

TEST_F(Vtree, BlockingDeleteTimesOutAndLeavesTheKey) {
  VtreeKey* held = insert(root, "held");
  // A delete that times out takes nothing from the holder: held still works as a parent and still
  // needs its close.
  EXPECT_EQ(VTREE_E_KEY_IN_USE, iVtreeDeleteKeyBlocking(root, "held", 20000));
  VtreeKey* sub = nullptr;
  EXPECT_EQ(0, iVtreeInsertKey(held, "after", 0, &sub, nullptr)) << "no longer marked after the time-out";
  iVtreeCloseKey(sub);
  iVtreeCloseKey(held);
}

TEST_F(Vtree, OpenGrandchildBlocksDeleteAndLeavesSubtree) {
  VtreeKey* a = insert(root, "a");
  VtreeKey* b = insert(a, "b");
  VtreeKey* c = insert(b, "c");
  iVtreeCloseKey(b);
  iVtreeCloseKey(a);
  // Only c is open here; a and b are closed, but a key open anywhere below is enough to refuse the
  // delete.
  EXPECT_EQ(VTREE_E_KEY_IN_USE, iVtreeDeleteKeyBlocking(root, "a", 1000000)) << "no wait for keys below";
  VtreeKey* again = nullptr;
  ASSERT_EQ(0, iVtreeOpenKey(root, "a", &again));
  EXPECT_EQ((std::vector<std::string>{"b"}), names(again));
  iVtreeCloseKey(again);
  // With c closed nothing under a is open, so one delete of a takes b and c with it.
  iVtreeCloseKey(c);
  EXPECT_EQ(0, iVtreeDeleteKeyBlocking(root, "a", 0));
}

TEST_F(Vtree, DeletedRecordsAreReusedWithoutStaleState) {
  VtreeKey* a = insert(root, "a");
  for (int i = 0; i < 5; ++i) iVtreeCloseKey(insert(a, std::to_string(i).c_str()));
  iVtreeCloseKey(a);
  // Gives up six records, a and its sub-keys 0 to 4. Anything left in them would show in the next
  // key as sub-keys, values or a wrong name.
  ASSERT_EQ(0, iVtreeDeleteKeyBlocking(root, "a", 0));
  VtreeKey* fresh = insert(root, "fresh");
  EXPECT_TRUE(names(fresh).empty());
  EXPECT_EQ(0, iVtreeGetValueSet(fresh)->count);
  EXPECT_STREQ("fresh", iVtreeGetValueSet(fresh)->name);
  iVtreeCloseKey(fresh);
}

// Uses its own root because the delete has to fail here, while the fixture's TearDown expects 0.
// Key b is left open for that purpose.
TEST(VtreeDestroy, DeletesWhatItCanAndReportsTheLastAttempt) {
  ASSERT_EQ(0, RtkKernelInit());
  VtreeKey* root = nullptr;
  ASSERT_EQ(0, iVtreeCreate(&root));
  VtreeKey* k = nullptr;
  ASSERT_EQ(0, iVtreeInsertKey(root, "a", 0, &k, nullptr));
  iVtreeCloseKey(k);
  ASSERT_EQ(0, iVtreeInsertKey(root, "b", 0, &k, nullptr));
  EXPECT_EQ(VTREE_E_KEY_IN_USE, iVtreeDeleteTree(root));
  EXPECT_EQ(VTREE_E_ARGUMENT, iVtreeCreate(nullptr));
}

}  // namespace
