/*
 * Exercises the notification ring: hooks are added for a kind, and a send calls the hooks of that
 * kind in the order they were added. The callback, record, writes each delivery to a log that the
 * tests compare, then runs the probe's optional action, which is how hooks get added or further
 * notifications sent in the middle of a delivery. The ring is shared by the whole process, so the
 * fixture initialises it once and removes leftover hooks after each test. The last tests need no
 * ring and check only the info record and its accessors.
 */
#include "kernel/konot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/rtk_object.h"

namespace {

struct Call {
  std::string tag;
  uint32_t kind;
  uintptr_t value1, value2;
  bool operator==(const Call&) const = default;
};

// One hook's user data: its tag, the shared call log and an optional
// action to run inside the callback.
struct Probe {
  std::string tag;
  std::vector<Call>* log;
  std::function<void(konotInfo*)> action;
};

// The call is logged before the action runs, so an action already finds its own delivery in the
// log.
void record(konotInfo* info, void* user) {
  auto* p = static_cast<Probe*>(user);
  p->log->push_back(Call{p->tag, info->kind, info->value1, info->value2});
  if (p->action) p->action(info);
}

// Declared first: in a single-process run of this file it must run before
// any test has called konotInit.
TEST(KonotBeforeInit, NothingHappensUntilInit) {
  std::vector<Call> log;
  Probe probe{"A", &log, {}};
  // Without the ring an add is refused with null, while sending and removing null still answer 0.
  EXPECT_EQ(konotHookAdd(7, record, &probe), nullptr);
  konotInfo info;
  konotInfoInit(&info, 7);
  EXPECT_EQ(konotSend(&info), 0);
  EXPECT_EQ(konotHookRemove(nullptr), 0);
  EXPECT_TRUE(log.empty());
}

class Konot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RtkKernelInit();
    // Once per process: a second konotInit would drop the ring.
    static const RtkStatus status = konotInit();
    ASSERT_EQ(status, RTK_OK);
  }
  // Hooks outlive the test body in the shared ring, so each one left over is removed here. The
  // probes they point to are locals of the test and are gone by now, so nothing may be sent from
  // this point.
  void TearDown() override {
    for (konotHook* h : hooks) EXPECT_EQ(konotHookRemove(h), RTK_OK);
  }
  konotHook* add(uint32_t kind, Probe* probe) {
    konotHook* h = konotHookAdd(kind, record, probe);
    EXPECT_NE(h, nullptr);
    hooks.push_back(h);
    return h;
  }
  // A test that removes a hook itself must also call this, or TearDown would remove the same hook
  // a second time.
  void forget(konotHook* h) { std::erase(hooks, h); }

  std::vector<konotHook*> hooks;
  std::vector<Call> log;
};

TEST_F(Konot, HooksRunInOrderAddedWithTheKindsValues) {
  Probe a{"A", &log, {}}, b{"B", &log, {}}, c{"C", &log, {}}, other{"other", &log, {}};
  add(3, &a);
  konotHook* hb = add(3, &b);
  add(4, &other);
  add(3, &c);
  int module = 0, pv = 0;
  konotInfo info;
  konotInfoInit(&info, 3);
  // Kind 3 owns both accessors used here: the handle lands in value1 and the data in value2, and
  // every hook must see the same pair.
  konotInfoSetMoHandle(&info, &module);
  konotInfoSetMoData(&info, &pv);
  EXPECT_EQ(konotSend(&info), 0);
  uintptr_t m = reinterpret_cast<uintptr_t>(&module), p = reinterpret_cast<uintptr_t>(&pv);
  EXPECT_EQ(log, (std::vector<Call>{{"A", 3, m, p}, {"B", 3, m, p}, {"C", 3, m, p}}));

  EXPECT_EQ(konotHookRemove(hb), RTK_OK);
  forget(hb);
  log.clear();
  konotSend(&info);
  EXPECT_EQ(log, (std::vector<Call>{{"A", 3, m, p}, {"C", 3, m, p}}));
}

// Takes away both ends of A, B, C and then adds D. A send that yields B and then D shows that the
// links still hold and that new hooks go to the end.
TEST_F(Konot, RemovingFirstAndLastKeepsTheRing) {
  Probe a{"A", &log, {}}, b{"B", &log, {}}, c{"C", &log, {}};
  konotHook* ha = add(7, &a);
  add(7, &b);
  konotHook* hc = add(7, &c);
  EXPECT_EQ(konotHookRemove(ha), RTK_OK);
  forget(ha);
  EXPECT_EQ(konotHookRemove(hc), RTK_OK);
  forget(hc);
  Probe d{"D", &log, {}};
  add(7, &d);
  konotInfo info;
  konotInfoInit(&info, 7);
  konotSend(&info);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].tag, "B");
  EXPECT_EQ(log[1].tag, "D");
}

TEST_F(Konot, KindsOutsideOneToTwentyTwoAreRefused) {
  Probe a{"A", &log, {}};
  EXPECT_EQ(konotHookAdd(0, record, &a), nullptr);
  EXPECT_EQ(konotHookAdd(23, record, &a), nullptr);
  EXPECT_EQ(konotHookAdd(7, nullptr, &a), nullptr);
  // Both ends of the valid range, 1 and 22, are accepted; add itself checks for a non-null hook.
  add(1, &a);
  add(22, &a);
}

TEST_F(Konot, HookAddedDuringDeliveryOfItsKindIsReached) {
  Probe late{"late", &log, {}}, otherKind{"otherKind", &log, {}};
  Probe adder{"adder", &log, {}};
  adder.action = [&](konotInfo*) {
    // The log holds one entry only during the adder's first call, so the two hooks are added just
    // once.
    if (log.size() == 1) {
      add(8, &late);
      add(9, &otherKind);
    }
  };
  add(8, &adder);
  konotInfo info;
  konotInfoInit(&info, 8);
  konotSend(&info);
  // Two entries mean adder and late; the hook for kind 9 was added in the same moment but stays
  // silent for kind 8.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].tag, "late");
}

TEST_F(Konot, CallbackMaySendFurtherNotifications) {
  Probe inner{"inner", &log, {}}, outer{"outer", &log, {}};
  // The nested send uses its own record, so the outer notification's record is left alone.
  outer.action = [](konotInfo*) {
    konotInfo shutdown;
    konotInfoInit(&shutdown, 10);
    konotSend(&shutdown);
  };
  add(9, &outer);
  add(10, &inner);
  konotInfo info;
  konotInfoInit(&info, 9);
  konotSend(&info);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].tag, "inner");
}

TEST(KonotInfo, InitSetsTheKindAndClearsTheValues) {
  // Starting from non-zero values makes it visible that init clears both slots.
  konotInfo info{99, 1, 2};
  konotInfoInit(&info, 20);
  EXPECT_EQ(konotInfoGetEventKind(&info), 20u);
  EXPECT_EQ(info.value1, 0u);
  EXPECT_EQ(info.value2, 0u);
  info = {99, 1, 2};
  konotInfoInit(&info, 23);
  EXPECT_EQ(konotInfoGetEventKind(&info), 0u) << "an unknown kind reaches no hook";
  EXPECT_EQ(konotInfoGetEventKind(nullptr), 0u);
}

// Every accessor against every kind: it reads and writes its slot only for
// the kinds it belongs to, else answers 0 and leaves the record unchanged.
TEST(KonotInfo, AccessorsRefuseOtherKinds) {
  struct Accessor {
    const char* name;
    std::vector<uint32_t> kinds;
    int slot;  // 1 value1, 2 value2
    std::function<uintptr_t(const konotInfo*)> get;
    std::function<void(konotInfo*, uintptr_t)> set;
  };
  // These two casts give pointer and integer accessors one common signature, so a single loop can
  // drive them all.
  auto p = [](uintptr_t v) { return reinterpret_cast<void*>(v); };
  auto u = [](const void* v) { return reinterpret_cast<uintptr_t>(v); };
  const Accessor accessors[] = {
      {"MoHandle", {1, 2, 3, 4, 11, 12, 13}, 1, [&](auto* i) { return u(konotInfoGetMoHandle(i)); },
       [&](auto* i, uintptr_t v) { konotInfoSetMoHandle(i, p(v)); }},
      {"MoData", {3, 4}, 2, [&](auto* i) { return u(konotInfoGetMoData(i)); },
       [&](auto* i, uintptr_t v) { konotInfoSetMoData(i, p(v)); }},
      {"CypHandle", {5, 6}, 1, [&](auto* i) { return u(konotInfoGetCypHandle(i)); },
       [&](auto* i, uintptr_t v) { konotInfoSetCypHandle(i, p(v)); }},
      {"SysEFQName", {15, 16, 22}, 1, [&](auto* i) { return u(konotInfoGetSysEFQName(i)); },
       [&](auto* i, uintptr_t v) { konotInfoSetSysEFQName(i, static_cast<const char*>(p(v))); }},
      {"LogHandle", {20}, 1, konotInfoGetLogHandle, konotInfoSetLogHandle},
      {"LogData", {20}, 2, konotInfoGetLogData, konotInfoSetLogData},
      {"18Value1", {18}, 1, konotInfoGet18Value1, konotInfoSet18Value1},
      {"18Value2", {18}, 2, konotInfoGet18Value2, konotInfoSet18Value2},
  };
  // Three different values show which slot was touched. For LogData, kind 20 reads 0x2222 and the
  // set changes value2 to 0xABCD; kind 19 reads 0 and both slots keep their values.
  const uintptr_t v1 = 0x1111, v2 = 0x2222, fresh = 0xABCD;
  for (const Accessor& a : accessors) {
    // Runs one past each end of the valid kinds, so 0 and 23 must be refused by every accessor.
    for (uint32_t kind = 0; kind <= 23; ++kind) {
      SCOPED_TRACE(std::string(a.name) + " kind " + std::to_string(kind));
      bool owns = std::find(a.kinds.begin(), a.kinds.end(), kind) != a.kinds.end();
      konotInfo info{kind, v1, v2};
      EXPECT_EQ(a.get(&info), owns ? (a.slot == 1 ? v1 : v2) : 0u);
      a.set(&info, fresh);
      EXPECT_EQ(info.kind, kind);
      EXPECT_EQ(info.value1, owns && a.slot == 1 ? fresh : v1);
      EXPECT_EQ(info.value2, owns && a.slot == 2 ? fresh : v2);
    }
    EXPECT_EQ(a.get(nullptr), 0u);
    a.set(nullptr, fresh);
  }
}

}  // namespace
