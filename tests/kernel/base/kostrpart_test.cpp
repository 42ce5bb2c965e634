/*
 * Checks that a string partition keeps one counted copy per distinct text, running it on a heap
 * and a lock that the tests control. The fixture puts a memory partition over the counting heap
 * and the string partition on top of it; reference counts and hashes are read straight from the
 * entry header in front of a shared text. TearDown destroys the partition first and then expects
 * no live block and no held lock, so a test may end with strings still allocated. The last test
 * compares random allocations and frees with a map of expected pointers and counts.
 */
#include "kernel/base/kostrpart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/test_seed.h"

namespace {

// Heap backend that counts live blocks and can be told to refuse, so tests
// see leaks and out-of-memory paths. Freed blocks stay readable until the
// heap goes, as in the fast partition below the real string partition: a
// free of a stale shared text reads it before it is refused.
struct CountingHeap {
  // Blocks handed out minus blocks freed; a block parked in `released` no longer counts, although
  // its memory still exists.
  int live = 0;
  bool refuse = false;
  std::vector<void*> released;
  ~CountingHeap() {
    for (void* p : released) std::free(p);
  }
};

void* heapAlloc(void* backend, uint32_t size, uint32_t) {
  auto* h = static_cast<CountingHeap*>(backend);
  if (h->refuse) return nullptr;
  void* p = std::malloc(size);
  if (p) ++h->live;
  return p;
}

// Parks the block instead of returning it to malloc, so its address cannot be handed out again
// while the heap lives and a stale pointer cannot match a newer entry by chance.
int heapFree(void* backend, void* pointer) {
  auto* h = static_cast<CountingHeap*>(backend);
  if (pointer) {
    --h->live;
    h->released.push_back(pointer);
  }
  return 0;
}

// The string partition's lock: counts nesting and can refuse.
struct FakeLock {
  int depth = 0;
  // A nonzero value is returned as the lock's failure and leaves depth alone. Code that unlocked
  // after such a refusal would take depth to -1, which TearDown reports.
  int answer = 0;
};
int fakeLock(uintptr_t arg) {
  auto* l = reinterpret_cast<FakeLock*>(arg);
  if (l->answer) return l->answer;
  ++l->depth;
  return 0;
}
void fakeUnlock(uintptr_t arg) { --reinterpret_cast<FakeLock*>(arg)->depth; }

class Kostrpart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory partition's record is a fixture member and takes no block from the heap; the
    // string partition's record does, which is why one live block remains when no text is left.
    mem = komempartInitStatic(&memRecord, &heap, heapAlloc, heapFree, nullptr, 0, nullptr, nullptr);
    part = kostrpartCreate(mem, reinterpret_cast<uintptr_t>(&lock), fakeLock, fakeUnlock);
    ASSERT_NE(part, nullptr);
  }
  void TearDown() override {
    if (part) {
      EXPECT_EQ(kostrpartDestroy(part), 0);
    }
    EXPECT_EQ(heap.live, 0) << "entries or the record leaked";
    EXPECT_EQ(lock.depth, 0) << "lock left held";
  }

  // Steps back from the text to the header of its entry, so it is valid only for a pointer the
  // partition returned, not for an equal text elsewhere.
  static uint32_t countOf(const char* shared) {
    return reinterpret_cast<const kostrpartEntry*>(shared - offsetof(kostrpartEntry, text))->refCount;
  }
  static uint32_t hashOf(const char* shared) {
    return reinterpret_cast<const kostrpartEntry*>(shared - offsetof(kostrpartEntry, text))->hash;
  }

  CountingHeap heap;
  komempart memRecord{};
  komempart* mem = nullptr;
  FakeLock lock;
  kostrpart* part = nullptr;
};

TEST_F(Kostrpart, EqualTextsShareOneCopyUntilLastFree) {
  char other[] = "Motor";
  char* a = kostrpartAlloc(part, "Motor");
  char* b = kostrpartAlloc(part, other);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  EXPECT_STREQ(a, "Motor");
  EXPECT_EQ(countOf(a), 2u);
  int withEntry = heap.live;

  EXPECT_EQ(kostrpartFree(part, a), 0);
  EXPECT_EQ(kostrpartFree(part, a), 0);
  // A drop of exactly one block means header and text share a single allocation.
  EXPECT_EQ(heap.live, withEntry - 1) << "the entry is freed with its last reference";
  EXPECT_EQ(kostrpartFree(part, a), -1);
}

TEST_F(Kostrpart, EqualTextAtAnotherAddressIsRefusedAndChangesNoCount) {
  char* shared = kostrpartAlloc(part, "Valve");
  char copy[] = "Valve";
  // The content matches the stored entry but the address does not, and the count must stay 1.
  EXPECT_EQ(kostrpartFree(part, copy), -1);
  EXPECT_EQ(countOf(shared), 1u);
  EXPECT_EQ(kostrpartFree(part, "Unknown"), -1);
  // Null is accepted as nothing to free, unlike an unknown text, which gives -1.
  EXPECT_EQ(kostrpartFree(part, nullptr), 0);
  EXPECT_EQ(kostrpartFree(part, shared), 0);
}

TEST_F(Kostrpart, EmptyTextIsASharedStringOfItsOwn) {
  char* empty = kostrpartAlloc(part, "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, '\0');
  EXPECT_EQ(hashOf(empty), 0u);
  EXPECT_EQ(kostrpartAlloc(part, ""), empty);
  char* a = kostrpartAlloc(part, "a");
  EXPECT_NE(a, empty);
  EXPECT_EQ(kostrpartFree(part, a), 0);
  EXPECT_EQ(kostrpartFree(part, empty), 0);
  // Two allocations returned this pointer, so two frees succeed.
  EXPECT_EQ(kostrpartFree(part, empty), 0);
}

TEST_F(Kostrpart, AllocLenSharesTheCopyOfThePrefix) {
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  struct Case {
    const char* text;
    // An upper limit, not a length: "ab" with 10 still ends at its terminator.
    uint32_t maxLength;
    const char* same;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"ab", 10, "ab"},
      {"abcdef", 0, ""},
      {unterminated, 4, "abcd"},  // the maximum bounds the read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.same);
    char* prefix = kostrpartAllocLen(part, c.text, c.maxLength);
    char* whole = kostrpartAlloc(part, c.same);
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix, whole);
    EXPECT_STREQ(prefix, c.same);
    EXPECT_EQ(kostrpartFree(part, prefix), 0);
    EXPECT_EQ(kostrpartFree(part, whole), 0);
  }
}

TEST_F(Kostrpart, CollidingHashesAndPrefixesStayDistinct) {
  // "Ez" and "FY" have the same hash (69*33+122 == 70*33+89).
  const char* texts[] = {"Ez", "FY", "Ezz", "E", "FYa", "\xE9t\xE9"};
  std::vector<char*> shared;
  for (const char* t : texts) shared.push_back(kostrpartAlloc(part, t));
  EXPECT_EQ(hashOf(shared[0]), hashOf(shared[1]));
  for (size_t i = 0; i < shared.size(); ++i) {
    ASSERT_NE(shared[i], nullptr);
    EXPECT_STREQ(shared[i], texts[i]);
    // This second allocation raises each count to 2, which the two frees per text below take back.
    EXPECT_EQ(kostrpartAlloc(part, texts[i]), shared[i]) << texts[i];
  }
  const char* message = nullptr;
  EXPECT_EQ(kortreeCheck(&part->entries, 64, &message), 0) << (message ? message : "");
  for (char* s : shared) {
    EXPECT_EQ(kostrpartFree(part, s), 0);
    EXPECT_EQ(kostrpartFree(part, s), 0);
  }
}

TEST_F(Kostrpart, RefusedLockAnswersNullAndMinusOne) {
  char* kept = kostrpartAlloc(part, "kept");
  lock.answer = 1;
  EXPECT_EQ(kostrpartAlloc(part, "new"), nullptr);
  EXPECT_EQ(kostrpartAllocLen(part, "new", 2), nullptr);
  EXPECT_EQ(kostrpartFree(part, kept), -1);
  EXPECT_EQ(kostrpartDestroy(part), -1);
  lock.answer = 0;
  // Still 1, so the refused free did not decrement; the refused destroy also left the partition
  // usable for the next call.
  EXPECT_EQ(countOf(kept), 1u);
  EXPECT_EQ(kostrpartFree(part, kept), 0);
}

TEST_F(Kostrpart, NoMemoryLeavesThePartitionUnchanged) {
  char* kept = kostrpartAlloc(part, "kept");
  heap.refuse = true;
  EXPECT_EQ(kostrpartAlloc(part, "fresh"), nullptr);
  EXPECT_EQ(kostrpartAlloc(part, "kept"), kept) << "an existing text needs no memory";
  heap.refuse = false;
  char* fresh = kostrpartAlloc(part, "fresh");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(countOf(fresh), 1u);
  // One reference from the start and one taken while the heap refused. The failed "fresh" left no
  // entry behind, so its later allocation starts at 1.
  EXPECT_EQ(countOf(kept), 2u);
  // Destroy (in TearDown) frees entries whatever their counts.
}

TEST(KostrpartArgs, NullArgumentsAreRefused) {
  EXPECT_EQ(kostrpartCreate(nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(kostrpartDestroy(nullptr), -1);
  EXPECT_EQ(kostrpartAlloc(nullptr, "x"), nullptr);
  EXPECT_EQ(kostrpartAllocLen(nullptr, "x", 1), nullptr);
  EXPECT_EQ(kostrpartFree(nullptr, "x"), -1);
}

// Random allocs and frees over a small alphabet (many shared prefixes)
// against a model of texts to pointer and count.
TEST_F(Kostrpart, RandomisedAgainstModel) {
  std::mt19937 rng(testsupport::testSeed(1422));
  struct Ref {
    char* pointer;
    uint32_t count;
  };
  std::map<std::string, Ref> model;
  auto randomText = [&] {
    // Lengths 0 to 3 over four letters give 1 + 4 + 16 + 64 = 85 possible texts, so 4000 steps
    // meet the same ones again and counts rise above 1.
    std::string s(rng() % 4, 'x');
    for (char& c : s) c = "EzFY"[rng() % 4];
    return s;
  };
  for (int step = 0; step < 4000; ++step) {
    std::string t = randomText();
    auto it = model.find(t);
    // A text missing from the model is always allocated, so the free branch always has a reference
    // to give back.
    if (rng() % 2 == 0 || it == model.end()) {
      char* p = kostrpartAlloc(part, t.c_str());
      ASSERT_NE(p, nullptr);
      ASSERT_STREQ(p, t.c_str());
      if (it == model.end()) {
        model[t] = Ref{p, 1};
      } else {
        ASSERT_EQ(p, it->second.pointer) << t;
        ++it->second.count;
      }
    } else {
      ASSERT_EQ(kostrpartFree(part, it->second.pointer), 0);
      // Once the count is 0 the entry is gone, and a later allocation of this text may return
      // another pointer; the erase makes the model record it afresh.
      if (--it->second.count == 0) model.erase(it);
    }
    if (step % 256 == 0) {
      const char* message = nullptr;
      ASSERT_EQ(kortreeCheck(&part->entries, 64, &message), 0) << (message ? message : "");
    }
  }
  for (auto& [text, ref] : model) {
    EXPECT_EQ(countOf(ref.pointer), ref.count) << text;
    for (uint32_t i = 0; i < ref.count; ++i) EXPECT_EQ(kostrpartFree(part, ref.pointer), 0);
  }
  EXPECT_EQ(heap.live, 1) << "only the partition record is left";
}

}  // namespace
