/*
 * Checks the object pool on which semaphores, critical sections and the other kernel objects are
 * built: idents, names, types and iteration. A record is begun, published, unpublished and freed;
 * its name is taken from the first step on, while lookups and the iteration see it only between
 * publishing and unpublishing. Some cases drive these steps directly, others go through the
 * semaphore and critical section calls that use them. Several cases count all published objects
 * and so need a pool without leftovers from another case.
 */
#include "kernel/rtk_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/rtk_lock.h"

namespace {

// The object pool is process-wide; CTest runs each case in its own process.
class RtkObject : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RtkKernelInit()); }
};

// Walks the published objects by handing each ident back to get the next one; 0 both starts and
// ends the walk. The size limit stops a walk that runs in a circle, which a plain loop would
// follow for ever.
std::vector<RtkIdent> walkAll() {
  std::vector<RtkIdent> seen;
  RtkIdent id = 0;
  for (;;) {
    // Non-zero, so only a 0 written by the call ends the walk.
    RtkIdent next = 0xDEADBEEF;
    EXPECT_EQ(RTK_OK, RtkGetNextIdent(id, &next));
    if (next == 0 || seen.size() > 100000) return seen;
    seen.push_back(next);
    id = next;
  }
}

TEST_F(RtkObject, KernelIsUpAfterInit) { EXPECT_EQ(1, RtkIsKernelUp()); }

TEST_F(RtkObject, TwoThousandNamedObjectsGrowThePool) {
  std::vector<RtkIdent> ids;
  char name[16];
  for (int n = 0; n < 2000; ++n) {
    std::snprintf(name, sizeof name, "s%04d", n);
    RtkIdent id = 0;
    ASSERT_EQ(RTK_OK, RtkCreateSemaphore(name, 1, &id)) << name;
    ids.push_back(id);
  }
  // The first block holds 1536 elements; the rest live in later blocks.
  EXPECT_EQ(0u, ids[1535] >> 24);
  // The top byte of an ident is the block number. Elements 0 to 1535 fill block 0, so the 1537th
  // object is the first with a non-zero top byte.
  EXPECT_GE(ids[1536] >> 24, 1u);
  EXPECT_GE(ids[1999] >> 24, 1u);
  for (int n = 0; n < 2000; ++n) {
    std::snprintf(name, sizeof name, "s%04d", n);
    RtkIdent found = 0;
    uint32_t type = 0;
    ASSERT_EQ(RTK_OK, RtkGetIdent(name, &found, &type)) << name;
    EXPECT_EQ(ids[n], found);
    EXPECT_EQ(uint32_t{RTK_OBJ_SEMAPHORE}, type);
  }
  RtkIdent cs = 0;
  EXPECT_EQ(RTK_E_NAME_IN_USE, RtkCreateCriticalSection("s0007", &cs));
  // The walk must cross from the first block into the later ones to reach all 2000.
  EXPECT_EQ(2000u, walkAll().size());

  for (RtkIdent id : ids) ASSERT_EQ(RTK_OK, RtkDeleteSemaphore(id));
  RtkIdent next = 0xDEADBEEF;
  EXPECT_EQ(RTK_OK, RtkGetNextIdent(0, &next));
  EXPECT_EQ(0u, next);
  EXPECT_EQ(RTK_E_NAME_UNKNOWN, RtkGetIdent("s0007", &next, nullptr));
}

TEST_F(RtkObject, OperationsCheckKindAndExistence) {
  RtkIdent sem = 0, cs = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphore("sem", 1, &sem));
  ASSERT_EQ(RTK_OK, RtkCreateCriticalSection("cs", &cs));
  // Each call checks the kind of the object before it acts, so an ident of the other kind gives a
  // code and leaves the object as it was.
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkEnterCriticalSection(sem));
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkLeaveCriticalSection(sem));
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkDeleteCriticalSection(sem));
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkAcquireSemaphore(cs, 0));
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkReleaseSemaphore(cs));
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkDeleteSemaphore(cs));
  EXPECT_EQ(RTK_E_WRONG_TYPE, RtkGetSemaphoreInfo(cs, nullptr, nullptr, nullptr));

  // Nothing above touched the semaphore: its unit is still there.
  uint32_t count = 0;
  ASSERT_EQ(RTK_OK, RtkGetSemaphoreInfo(sem, nullptr, &count, nullptr));
  EXPECT_EQ(1u, count);

  // None of these names a live object. 0 is the end mark of the iteration, and 0x1F000001 carries
  // block number 0x1F, where nothing was created. Each has to be rejected before it is used to
  // reach an element.
  for (RtkIdent unknown : {RtkIdent{0}, RtkIdent{0x999}, RtkIdent{0x1F000001}, RtkIdent{0x00FFFFFF}}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkEnterCriticalSection(unknown));
    EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkReleaseSemaphore(unknown));
    EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkGetObjectInfo(unknown, 0, nullptr, nullptr));
  }

  ASSERT_EQ(RTK_OK, RtkDeleteSemaphore(sem));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkReleaseSemaphore(sem));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkDeleteSemaphore(sem));
  // A deleted semaphore answers unknown here and not wrong type: existence is checked before the
  // kind.
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, RtkEnterCriticalSection(sem));
}

TEST_F(RtkObject, LookupChecksStateAndType) {
  RtkIdent id = 0;
  void* rec = nullptr;
  // The record now exists and its address is known, but until it is published the lookup by ident
  // and the one by name both miss it.
  ASSERT_EQ(RTK_OK, RtkBeginCreate(RTK_OBJ_TIMER, "building", &id, &rec));
  RtkStatus st = RTK_OK;
  EXPECT_EQ(nullptr, RtkLookupObject(id, RTK_OBJ_TIMER, &st));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, st);
  EXPECT_EQ(0u, RtkFindObjectByName("building"));

  RtkPublishObject(id);
  EXPECT_EQ(rec, RtkLookupObject(id, RTK_OBJ_TIMER, &st));
  EXPECT_EQ(RTK_OK, st);
  // RTK_OBJ_INVALID as the wanted type matches an object of another type, so it serves as a lookup
  // without a type check.
  EXPECT_EQ(rec, RtkLookupObject(id, RTK_OBJ_INVALID, &st));
  EXPECT_EQ(nullptr, RtkLookupObject(id, RTK_OBJ_FIFO, &st));
  EXPECT_EQ(RTK_E_WRONG_TYPE, st);
  EXPECT_EQ(id, RtkGetIdentOfRecord(rec));
  EXPECT_EQ(id, RtkFindObjectByName("building"));

  // Unpublishing hides the object while its record still exists; freeing then gives the element
  // back. In this order no lookup can reach a record that is already free.
  RtkUnpublishObject(id);
  EXPECT_EQ(nullptr, RtkLookupObject(id, RTK_OBJ_TIMER, &st));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, st);
  RtkFreeObject(id);
  EXPECT_EQ(nullptr, RtkLookupObject(id, RTK_OBJ_INVALID, &st));
  EXPECT_EQ(RTK_E_IDENT_UNKNOWN, st);
}

TEST_F(RtkObject, AllocationRefusesTypesWithoutRecords) {
  void* rec = nullptr;
  // Ident 0 means that nothing was allocated. The list mixes type numbers without a record with
  // values beyond the type range.
  for (uint32_t type : {0u, 5u, 6u, 9u, 14u, 16u, 0xFFFFFFFFu}) EXPECT_EQ(0u, RtkAllocObject(type, &rec)) << type;
  RtkIdent id = 0;
  EXPECT_EQ(RTK_E_NO_RESOURCE, RtkBeginCreate(RTK_OBJ_INTERRUPT, "irq", &id, &rec));
  // RTK_OBJ_TYPE_COUNT is one past the last type, so it has no name.
  EXPECT_EQ(nullptr, RtkObjectTypeName(RTK_OBJ_TYPE_COUNT));
}

TEST_F(RtkObject, ReusedRecordIsZeroedOverItsTypeSize) {
  void* rec = nullptr;
  RtkIdent first = RtkAllocObject(RTK_OBJ_FIFO, &rec);
  ASSERT_NE(0u, first);
  // Dirties the whole record, header included, so bytes left from the first use would show up
  // after the reuse.
  std::memset(rec, 0xAB, RtkObjectRecordSize(RTK_OBJ_FIFO));
  RtkFreeObject(first);
  // The round-robin search returns to the freed element after one lap.
  RtkIdent again = 0;
  // Elements other than the wanted one are freed at once, so the search moves on without filling
  // the pool. 1536 tries are one lap of the first block.
  for (int n = 0; n < 1536 && again != first; ++n) {
    again = RtkAllocObject(RTK_OBJ_FIFO, &rec);
    ASSERT_NE(0u, again);
    if (again != first) RtkFreeObject(again);
  }
  ASSERT_EQ(first, again);
  auto* bytes = static_cast<unsigned char*>(rec);
  const auto* h = static_cast<RtkObjectHeader*>(rec);
  EXPECT_EQ(uint32_t{RTK_OBJ_FIFO}, h->type);
  // Starts behind the type, which the allocation has already set; the remaining bytes of the
  // record must be zero.
  for (uint32_t i = sizeof(h->type); i < RtkObjectRecordSize(RTK_OBJ_FIFO); ++i) ASSERT_EQ(0, bytes[i]) << i;
}

TEST_F(RtkObject, LongNamesKeepAndCompareTheirFirst32Characters) {
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";  // 40 characters
  RtkIdent id = 0;
  ASSERT_EQ(RTK_OK, RtkCreateCriticalSection(longName.c_str(), &id));
  char buf[64];
  uint32_t type = 0;
  ASSERT_EQ(RTK_OK, RtkGetObjectInfo(id, sizeof buf, &type, buf));
  EXPECT_EQ(longName.substr(0, 32), buf);
  EXPECT_EQ(uint32_t{RTK_OBJ_CRITICAL_SECTION}, type);
  EXPECT_EQ(id, RtkFindObjectByName(longName.c_str()));
  EXPECT_EQ(id, RtkFindObjectByName(longName.substr(0, 32).c_str()));
  // The 32-character prefix is the stored name, but 31 characters make a different one: the
  // comparison covers the whole kept length and is no prefix match.
  EXPECT_EQ(0u, RtkFindObjectByName(longName.substr(0, 31).c_str()));
  // A name that differs only after 32 characters is the same name.
  RtkIdent other = 0;
  EXPECT_EQ(RTK_E_NAME_IN_USE, RtkCreateSemaphore((longName.substr(0, 32) + "zz").c_str(), 1, &other));
}

TEST_F(RtkObject, ObjectInfoCutsTheNameToTheBuffer) {
  RtkIdent id = 0;
  ASSERT_EQ(RTK_OK, RtkCreateSemaphore("info", 2, &id));
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // The size counts the terminator: 1 leaves room for an empty string only, 0 leaves the buffer
  // untouched, and 3 holds two characters and the terminator.
  ASSERT_EQ(RTK_OK, RtkGetObjectInfo(id, 1, nullptr, buf));
  EXPECT_STREQ("", buf);
  std::memset(buf, 'x', sizeof buf);
  ASSERT_EQ(RTK_OK, RtkGetObjectInfo(id, 0, nullptr, buf));
  EXPECT_EQ('x', buf[0]);
  ASSERT_EQ(RTK_OK, RtkGetObjectInfo(id, 3, nullptr, buf));
  EXPECT_STREQ("in", buf);
}

TEST_F(RtkObject, IterationVisitsEveryActiveObjectOnce) {
  RtkIdent next = 0xDEADBEEF;
  ASSERT_EQ(RTK_OK, RtkGetNextIdent(0, &next));
  EXPECT_EQ(0u, next);

  std::set<RtkIdent> made;
  for (int n = 0; n < 5; ++n) {
    RtkIdent a = 0, b = 0;
    ASSERT_EQ(RTK_OK, RtkCreateSemaphore(nullptr, 1, &a));
    ASSERT_EQ(RTK_OK, RtkCreateCriticalSection(nullptr, &b));
    made.insert(a);
    made.insert(b);
  }
  // A record still being built is not part of the iteration.
  RtkIdent building = 0;
  ASSERT_EQ(RTK_OK, RtkBeginCreate(RTK_OBJ_TIMER, nullptr, &building, nullptr));

  std::vector<RtkIdent> seen = walkAll();
  // Equal sets show that no object is missing and none is foreign; the equal sizes checked next
  // show that none was visited twice.
  EXPECT_EQ(made, std::set<RtkIdent>(seen.begin(), seen.end()));
  EXPECT_EQ(made.size(), seen.size());

  RtkIdent gone = seen[3];
  uint32_t type = 0;
  ASSERT_EQ(RTK_OK, RtkGetObjectInfo(gone, 0, &type, nullptr));
  ASSERT_EQ(RTK_OK, type == RTK_OBJ_SEMAPHORE ? RtkDeleteSemaphore(gone) : RtkDeleteCriticalSection(gone));
  // A walk cannot go on from a deleted ident, so code that deletes while iterating has to fetch
  // the next ident first. An unpublished record is refused in the same way.
  EXPECT_EQ(RTK_E_NAME_UNKNOWN, RtkGetNextIdent(gone, &next));
  EXPECT_EQ(RTK_E_NAME_UNKNOWN, RtkGetNextIdent(building, &next));
  EXPECT_EQ(made.size() - 1, walkAll().size());
}

TEST_F(RtkObject, UnnamedObjectsNeverCollide) {
  for (int n = 0; n < 20; ++n) {
    RtkIdent a = 0, b = 0;
    ASSERT_EQ(RTK_OK, RtkCreateSemaphore(nullptr, 1, &a));
    // A null name and an empty one both mean unnamed, and neither takes part in the check for
    // names in use.
    ASSERT_EQ(RTK_OK, RtkCreateSemaphore("", 1, &b));
  }
}

TEST_F(RtkObject, NameBeingCreatedIsAlreadyTaken) {
  RtkIdent id = 0;
  // The name is reserved when creation begins, not when the object is published; otherwise two
  // creations could both pass the check.
  ASSERT_EQ(RTK_OK, RtkBeginCreate(RTK_OBJ_SEMAPHORE, "pending", &id, nullptr));
  RtkIdent other = 0;
  EXPECT_EQ(RTK_E_NAME_IN_USE, RtkCreateCriticalSection("pending", &other));
  // A creation that gives up frees its element and its name with it.
  RtkFreeObject(id);
  EXPECT_EQ(RTK_OK, RtkCreateCriticalSection("pending", &other));
}

TEST_F(RtkObject, ConcurrentCreationsOfOneNameLeaveOneWinner) {
  constexpr int kThreads = 8, kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    // The winner of a round is never deleted, so each round needs a new name.
    std::string name = "race" + std::to_string(round);
    std::latch start(kThreads);
    std::atomic<int> ok{0}, inUse{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Holds the threads back until all 8 have arrived, so that their creations start close
        // together.
        start.arrive_and_wait();
        RtkIdent id = 0;
        // Odd threads create semaphores and even ones critical sections, so the race also runs
        // across kinds. One must win and the other 7 must find the name in use.
        RtkStatus st = t % 2 ? RtkCreateSemaphore(name.c_str(), 1, &id) : RtkCreateCriticalSection(name.c_str(), &id);
        (st == RTK_OK ? ok : st == RTK_E_NAME_IN_USE ? inUse : other)++;
      });
    for (auto& th : threads) th.join();
    ASSERT_EQ(1, ok.load()) << name;
    ASSERT_EQ(kThreads - 1, inUse.load()) << name;
    ASSERT_EQ(0, other.load());
  }
}

}  // namespace
