/*
 * Tests an observer list whose subject calls one visitor for its entries while holding a lock
 * supplied through callbacks. The fixture passes itself to koobsNotify, so the static visitor can
 * check the lock, record the name it is given and detach an entry in the middle of the walk.
 * Entries come in two kinds: those koobsAttach makes around a data pointer, and those the caller
 * owns and links itself.
 */
#include "kernel/base/koobs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// A recursive lock that records its calls and can be told to refuse.
struct Lock {
  // Recursive so that a call made from the visitor, which runs with the lock held, can take it
  // again on the same thread.
  std::recursive_mutex mutex;
  std::string calls;
  int depth = 0;
  // While set, lockFn answers 7 without taking the mutex, so no unlock may follow.
  bool refuse = false;
  // Handed back after the mutex has really been released, so a non-zero value changes only the
  // answer.
  int unlockAnswer = 0;
};

int lockFn(void* argument) {
  auto* l = static_cast<Lock*>(argument);
  l->calls += 'L';
  if (l->refuse) return 7;
  l->mutex.lock();
  ++l->depth;
  return 0;
}

int unlockFn(void* argument) {
  auto* l = static_cast<Lock*>(argument);
  l->calls += 'U';
  // Lowered before the unlock and raised after the lock, so depth changes only while the mutex is
  // held.
  --l->depth;
  l->mutex.unlock();
  return l->unlockAnswer;
}

struct Observers : ::testing::Test {
  Lock lock;
  koobsLockDesc desc{&lock, lockFn, unlockFn};
  std::vector<std::string> visits;
  koobsObservable* subject = nullptr;
  // What the visitor should detach while visiting, keyed by observer data.
  std::string detachWhile;
  koobsEntry* detachEntry = nullptr;

  static void visit(void* argument, void* data) {
    auto* self = static_cast<Observers*>(argument);
    EXPECT_GT(self->lock.depth, 0) << "visited outside the lock";
    std::string name = static_cast<const char*>(data);
    self->visits.push_back(name);
    // This happens inside koobsNotify's walk, which must therefore not need the entry it has just
    // visited.
    if (name == self->detachWhile) koobsDetach(self->detachEntry);
  }

  void SetUp() override {
    subject = koobsCreate(visit, &desc);
    ASSERT_NE(nullptr, subject);
  }
  void TearDown() override {
    // A test that destroys the subject itself must null the pointer, or it would be destroyed
    // twice.
    if (subject) koobsDestroy(subject);
    EXPECT_EQ(0, lock.depth);
  }
  std::vector<std::string> notify() {
    visits.clear();
    EXPECT_EQ(0, koobsNotify(subject, this));
    return visits;
  }
};

using Names = std::vector<std::string>;

TEST_F(Observers, NotifyWithoutObserversLocksOnce) {
  // Drops whatever koobsCreate recorded, so that the string shows the calls of one notify.
  lock.calls.clear();
  EXPECT_EQ(Names{}, notify());
  EXPECT_EQ("LU", lock.calls);
}

TEST_F(Observers, NotifiesInAttachOrderAndDetachRemoves) {
  koobsEntry* a = koobsAttach(subject, const_cast<char*>("a"));
  koobsEntry* b = koobsAttach(subject, const_cast<char*>("b"));
  koobsEntry* c = koobsAttach(subject, const_cast<char*>("c"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ((Names{"a", "b", "c"}), notify());
  koobsDetach(b);
  EXPECT_EQ((Names{"a", "c"}), notify());
  koobsDetach(a);
  koobsDetach(c);
  EXPECT_EQ(Names{}, notify());
}

TEST_F(Observers, TheVisitedEntryMayDetachItself) {
  koobsAttach(subject, const_cast<char*>("a"));
  detachEntry = koobsAttach(subject, const_cast<char*>("b"));
  koobsAttach(subject, const_cast<char*>("c"));
  detachWhile = "b";
  // c is still reached although b vanished during its own visit; the next notify shows b gone.
  EXPECT_EQ((Names{"a", "b", "c"}), notify());
  detachWhile.clear();
  EXPECT_EQ((Names{"a", "c"}), notify());
}

TEST_F(Observers, NotifyAnswersTheUnlockAnswerOrTheRefusal) {
  koobsAttach(subject, const_cast<char*>("a"));
  lock.unlockAnswer = 3;
  visits.clear();
  // The visit took place all the same: a non-zero answer does not mean that nobody was notified.
  EXPECT_EQ(3, koobsNotify(subject, this));
  EXPECT_EQ(Names{"a"}, visits);
  lock.unlockAnswer = 0;
  lock.refuse = true;
  visits.clear();
  EXPECT_EQ(7, koobsNotify(subject, this));
  EXPECT_EQ(Names{}, visits);
  // A refused lock attaches nothing and keeps a detached entry listed.
  EXPECT_EQ(nullptr, koobsAttach(subject, const_cast<char*>("b")));
  lock.refuse = false;
  EXPECT_EQ(Names{"a"}, notify());
}

TEST_F(Observers, CallerOwnedEntriesAreLinkedButNeverFreed) {
  koobsEntry own{};
  own.data = const_cast<char*>("own");
  koobsAttach(subject, const_cast<char*>("heap"));
  ASSERT_EQ(0, koobsLink(subject, &own));
  EXPECT_EQ((Names{"heap", "own"}), notify());
  ASSERT_EQ(0, koobsUnlink(subject, &own));
  EXPECT_EQ(Names{"heap"}, notify());
  ASSERT_EQ(0, koobsLink(subject, &own));
  // Destroying the subject frees its own entries only; `own` lives on
  // the stack and comes back unlinked (a sanitizer build sees a bad free).
  koobsDestroy(subject);
  subject = nullptr;
  // An unlinked node points to itself.
  EXPECT_EQ(&own.node, own.node.next);
  EXPECT_EQ(-1, koobsLink(nullptr, &own));
  EXPECT_EQ(-1, koobsUnlink(nullptr, &own));
}

TEST(ObserversCreate, RefusesMissingVisitorOrLock) {
  Lock lock;
  koobsLockDesc desc{&lock, lockFn, unlockFn};
  EXPECT_EQ(nullptr, koobsCreate(nullptr, &desc));
  EXPECT_EQ(nullptr, koobsCreate([](void*, void*) {}, nullptr));
  // Null lock callbacks: the caller needs no locking.
  koobsLockDesc none{nullptr, nullptr, nullptr};
  koobsObservable* o = koobsCreate([](void* n, void*) { ++*static_cast<int*>(n); }, &none);
  ASSERT_NE(nullptr, o);
  koobsAttach(o, nullptr);
  int count = 0;
  EXPECT_EQ(0, koobsNotify(o, &count));
  EXPECT_EQ(1, count);
  koobsDestroy(o);
}

}  // namespace
