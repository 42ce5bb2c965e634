// Module handles: use references, the being-removed mark and stale handles.
#include <atomic>
#include <thread>

#include "vlm_fixture.h"

#include "kernel/konot.h"
#include "startup/module/mo_checksum.h"

namespace {

// The tests take a module handle through its life: installed from a stored entry, attached and
// detached, removed, freed, and its slot given to another module. Removal is run on a second
// thread because it waits for the outstanding references. Further tests write through a handle and
// set its time, then verify the image checksums, because both operations must leave the module
// valid. State is read both from the handle's own fields and through the query functions.
TEST_F(VlmTest, AttachAndDetachCountUses) {
  VlmEntry* e = store("Prog1", module("Prog1").bytes);
  MoHandle* h = install(e);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(h, VlmEntryGetInstance(e));
  EXPECT_EQ(h, moFindByName("Prog1"));
  EXPECT_EQ(h, moFindByNameFast("::Prog1"));
  // Module names are case sensitive.
  EXPECT_EQ(nullptr, moFindByName("PROG1"));
  EXPECT_FALSE(moIsAttached(h));
  EXPECT_TRUE(moAttach(h));
  EXPECT_TRUE(MO_Attach(h));
  // moAttach and MO_Attach raise the same count, and either detach function lowers it.
  EXPECT_EQ(2u, h->useCount);
  moDetach(h);
  EXPECT_EQ(1u, h->useCount);
  MO_Detach(h);
  moDetach(h);
  EXPECT_EQ(0u, h->useCount);
  EXPECT_STREQ("Prog1", moGetNameRef(h));
  char name[40];
  EXPECT_STREQ("::Prog1", moGetNameEx(h, 0, name, sizeof name));
  // "1.23.4" takes 6 characters and a terminator, so size 6 is refused rather than cut and size 7
  // just fits.
  EXPECT_EQ(nullptr, moGetVersionText(h, name, 6));
  EXPECT_STREQ("1.23.4", moGetVersionText(h, name, 7));
}

TEST_F(VlmTest, AModuleBeingRemovedRefusesNewReferencesButAnswersQueries) {
  VlmEntry* e = store("Rem", module("Rem").bytes);
  MoHandle* h = install(e);
  ASSERT_TRUE(moAttach(h));
  // -1 means that moRemove has not returned yet, which keeps waiting apart from both of its
  // results.
  std::atomic<int> removed{-1};
  std::thread remover([&] { removed = moRemove(h) ? 1 : 0; });
  // Without this wait the attach below could run before the remover has set its mark, and succeed.
  ASSERT_TRUE(eventually([&] { return h->removing == 1; }));
  EXPECT_FALSE(moAttach(h));
  EXPECT_EQ(VlmEntryGetImage(e), moGetModulePtr(h));
  // Unlike moAttach, this still takes a reference during removal, so two are now held and two
  // detaches are needed.
  EXPECT_TRUE(moAttachAny(h));
  moDetach(h);
  // One reference is left, so the removal must still be waiting.
  EXPECT_EQ(-1, removed.load());
  moDetach(h);
  // The join comes before the result is read, so the remover has stored it by then.
  remover.join();
  EXPECT_EQ(1, removed.load());
  EXPECT_EQ(nullptr, moFindByNameFast("Rem"));
}

TEST_F(VlmTest, AStaleHandleAnswersErrorValues) {
  VlmEntry* e = store("Old", module("Old").bytes);
  MoHandle* h = install(e);
  // Taken while the handle is live, to show later that the id no longer leads to it.
  const uint32_t id = moHandleToDataObjId(h);
  ASSERT_NE(0u, id);
  ASSERT_TRUE(moRemove(h));
  // The first pass sees a removed handle, the second the same handle after moFree; the answers
  // must not differ.
  for (int freed = 0; freed < 2; ++freed) {
    EXPECT_FALSE(moAttach(h));
    EXPECT_EQ(nullptr, moGetModulePtr(h));
    EXPECT_EQ(255, moGetType(h));
    EXPECT_EQ(0u, moGetSize(h));
    EXPECT_EQ(nullptr, moGetNameRef(h));
    uint8_t byte = 0;
    EXPECT_EQ(-1, moReadS(h, &byte, 0, 1));
    // A refused write answers 0, whereas a refused read answers -1.
    EXPECT_EQ(0, moWriteS(h, &byte, 40, 1));
    EXPECT_EQ(nullptr, moDataObjIdToHandle(id));
    EXPECT_EQ(nullptr, moFindByName("Old"));
    if (!freed) {
      ASSERT_TRUE(moFree(h));
    }
  }
  EXPECT_FALSE(moFree(h));
  // Zeroed memory that never was a handle must be refused as well.
  int notAHandle[16] = {};
  EXPECT_FALSE(moAttach(reinterpret_cast<MoHandle*>(notAHandle)));
  EXPECT_EQ(nullptr, moGetEntry(reinterpret_cast<MoHandle*>(notAHandle)));
}

// The pool has no generations: once the slot is handed out again, the old
// pointer reaches the new module, never freed memory.
TEST_F(VlmTest, AReusedSlotBelongsToItsNewModule) {
  VlmEntry* old = store("Old", module("Old").bytes);
  MoHandle* h = install(old);
  ASSERT_TRUE(moRemove(h));
  ASSERT_TRUE(moFree(h));
  VlmEntry* next = store("New", module("New").bytes);
  MoHandle* reused = nullptr;
  std::vector<MoHandle*> made;
  // The pool need not return the freed slot at once, so handles are created until it comes round,
  // with 400 as the limit.
  for (int i = 0; i < 400 && !reused; ++i) {
    MoHandle* n = moCreate(next);
    ASSERT_NE(nullptr, n);
    if (n == h) {
      reused = n;
    } else {
      // Kept allocated so that the search moves on to other slots, and freed at the end.
      made.push_back(n);
    }
  }
  ASSERT_EQ(h, reused);
  EXPECT_EQ(nullptr, moGetEntry(h));  // allocated, not yet active
  moActivate(reused);
  EXPECT_EQ(next, moGetEntry(h));
  EXPECT_STREQ("New", moGetNameRef(h));
  for (MoHandle* n : made) EXPECT_TRUE(moFree(n));
}

TEST_F(VlmTest, WritesUpToTheBlockTableKeepTheChecksums) {
  const auto built = module("Wr", 1200);
  VlmEntry* e = store("Wr", built.bytes);
  MoHandle* h = install(e);
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const uint32_t table = built.tableStart;
  // Covers bytes table - 11 to table - 2, wholly in front of the block table.
  EXPECT_EQ(10, moWriteS(h, data, table - 11, 10));
  uint8_t ok = 0;
  // With fix 0 the call only checks, so a pass means that moWriteS brought the checksums up to
  // date itself.
  EXPECT_EQ(0, MO_chk_checksum(moGetModulePtr(h), 0, &ok));
  EXPECT_EQ(1, ok);
  const std::vector<uint8_t> before(static_cast<uint8_t*>(moGetModulePtr(h)),
                                    static_cast<uint8_t*>(moGetModulePtr(h)) + built.bytes.size());
  // Bytes table - 9 to table: the last one falls into the block table, so the whole write is
  // refused and nothing may change.
  EXPECT_EQ(-1, moWriteS(h, data, table - 9, 10));
  EXPECT_EQ(before, std::vector<uint8_t>(static_cast<uint8_t*>(moGetModulePtr(h)),
                                         static_cast<uint8_t*>(moGetModulePtr(h)) + built.bytes.size()));
}

struct Seen {
  int count = 0;
  void* handle = nullptr;
};

// user is the Seen object given to konotHookAdd; it must stay alive while notifications can
// arrive.
void onChanged(konotInfo* info, void* user) {
  auto* seen = static_cast<Seen*>(user);
  ++seen->count;
  seen->handle = konotInfoGetMoHandle(info);
}

TEST_F(VlmTest, SettingTheModificationTimeNotifiesTheChange) {
  ASSERT_EQ(0, konotInit());
  Seen seen;
  ASSERT_NE(nullptr, konotHookAdd(KONOT_MOOBJ_CHANGED, onChanged, &seen));
  VlmEntry* e = store("Tm", module("Tm").bytes);
  MoHandle* h = install(e);
  RtkRtcTime t{};
  t.year = 2021;
  t.month = 6;
  t.day = 15;
  t.hour = 10;
  t.minute = 20;
  t.second = 30;
  ASSERT_TRUE(moSetMTime(h, &t));
  // One call gives exactly one notification.
  EXPECT_EQ(1, seen.count);
  EXPECT_EQ(h, seen.handle);
  RtkRtcTime got{};
  ASSERT_TRUE(moGetMTime(h, &got));
  EXPECT_EQ(2021, got.year);
  EXPECT_EQ(15, got.day);
  EXPECT_EQ(30, got.second);
  uint8_t ok = 0;
  MO_chk_checksum(moGetModulePtr(h), 0, &ok);
  EXPECT_EQ(1, ok);
}

}  // namespace
