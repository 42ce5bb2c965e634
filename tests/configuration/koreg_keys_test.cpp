/*
 * Exercises the registry through its public calls: enumeration, deletion, paths, direct access,
 * iteration, copying and the change hook. The fixture-based tests build a small tree below `top`
 * and compare names, values and status codes. An open handle keeps a key from being deleted, so
 * handles are closed as soon as they are no longer needed, and a successful delete doubles as
 * proof that nothing stayed open. Callbacks get their state through a `user` argument, and a
 * nonzero answer from a walking callback continues the walk.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "koreg_fixture.h"

namespace {

// A null path walks the sub-keys of `key` itself. The vector travels as `user` because the lambda
// captures nothing.
std::vector<std::string> subKeys(KORegHandle key) {
  std::vector<std::string> names;
  KORegIterateSubKeys(
      key, nullptr, 0, 0,
      [](KORegHandle, const char* name, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
        return 1;
      },
      &names);
  return names;
}

TEST_F(KoregTest, KeysEnumerateSorted) {
  // Created out of order, so creation order cannot pass for sorted order.
  for (const char* n : {"b", "a", "c"}) KORegCloseKey(create(top, n));
  char name[8];
  std::vector<std::string> byIndex;
  for (uint32_t i = 0;; ++i) {
    // Passed by address, so it is set to the full buffer size again before each call.
    uint32_t length = sizeof(name);
    KORegStatus st = KORegEnumKey(top, i, name, &length);
    // 27005 is the normal end of the enumeration. Another error aborts the test, as the loop has
    // no other exit.
    if (st == 27005) break;
    ASSERT_EQ(0, st);
    byIndex.push_back(name);
  }
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), byIndex);
  EXPECT_EQ(byIndex, subKeys(top));
}

TEST_F(KoregTest, DeleteOfHeldKeyAnswersInUseAndBlockingDeleteWaitsForTheClose) {
  KORegHandle held = create(top, "held");
  EXPECT_EQ(27010, KORegDeleteKey(top, "held"));
  // With a limit of 0 the blocking delete does not wait and answers like the plain one.
  EXPECT_EQ(27010, KORegDeleteKeyBlocking(top, "held", 0));
  // The plain delete serves as a probe: while `held` is open it cannot remove the key. It answers
  // 27010 until the blocking delete has marked the key, and 27003 from then on.
  std::thread holder([&] {
    // Wait until the deleter has marked the key, then hold on 100 ms more.
    while (KORegDeleteKey(top, "held") != 27003) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, KORegCloseKey(held));
  });
  // The limit has to outlast the extra 100 ms for which the holder keeps the key.
  EXPECT_EQ(0, KORegDeleteKeyBlocking(top, "held", 1000000));
  // A std::thread destroyed while still joinable ends the program, and the lambda refers to locals
  // of this test.
  holder.join();
  KORegHandle gone = 0;
  EXPECT_EQ(27003, KORegOpenKey(top, "held", &gone));
}

TEST_F(KoregTest, PathOfThirtyComponentsOpensThirtyOneDoesNotAndLeavesNothingOpen) {
  std::string deep;
  // Gives k0/k1/.../k30, which is 31 components. Cutting at the last separator leaves the 30 that
  // are still accepted.
  for (int i = 0; i < 31; ++i) deep += (i ? "/k" : "k") + std::to_string(i);
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(top, deep.substr(0, deep.rfind('/')).c_str(), '/', 0, nullptr, &path));
  KORegClosePath(path);
  // The 31st key exists too, so only the depth can make the open fail.
  ASSERT_EQ(0, KORegOpenPath(top, deep.substr(0, deep.rfind('/')).c_str(), 0, nullptr, &path));
  // Created from the handle of k29, because a path this deep is refused.
  KORegCloseKey(create(KORegPathGetKey(path), "k30"));
  KORegClosePath(path);

  EXPECT_EQ(27003, KORegOpenPath(top, deep.c_str(), '/', nullptr, &path));
  // `path` still held the value of the handle closed above, so null shows that a failed open
  // resets the output.
  EXPECT_EQ(nullptr, path);
  EXPECT_EQ(27003, KORegCreatePath(top, (deep + "/new").c_str(), '/', 0, nullptr, &path));
  // Deleting k0 takes its whole subtree along, which succeeds only if no key in it is open.
  EXPECT_EQ(0, KORegDeleteKey(top, "k0")) << "no handle left open along the refused paths";
}

TEST_F(KoregTest, FailedComponentClosesWhatWasOpened) {
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(top, "a/b", '/', 0, nullptr, &path));
  KORegClosePath(path);
  // "a" and "b" exist and can be opened before "missing" fails; the delete below needs both closed
  // again.
  EXPECT_EQ(27003, KORegOpenPath(top, "a/b/missing/c", '/', nullptr, &path));
  EXPECT_EQ(0, KORegDeleteKey(top, "a"));
}

TEST_F(KoregTest, PathSplittingAndValueName) {
  KORegPathHandle path = nullptr;
  // Neither 0 nor 1, so the first check shows that the call really wrote the output.
  uint32_t existed = 7;
  ASSERT_EQ(0, KORegCreatePath(top, "A/B", '/', 0, &existed, &path));
  EXPECT_EQ(0u, existed);
  KORegClosePath(path);
  // Separator 0 acts as '/': existed becomes 1 because the same two keys are found again.
  ASSERT_EQ(0, KORegCreatePath(top, "A/B", 0, 0, &existed, &path));
  EXPECT_EQ(1u, existed);
  KORegClosePath(path);

  const char* text = "/A//B/";
  const char* valueName = nullptr;
  // Asking for a value name splits off what follows the last separator, and that part is not
  // opened as a key. Leading and doubled separators add no component, so the path holds top, A and
  // B.
  ASSERT_EQ(0, KORegOpenPath(top, text, '/', &valueName, &path));
  ASSERT_EQ(3u, path->count);
  EXPECT_EQ(top, path->keys[0]);
  EXPECT_STREQ("A", KORegKeyNameRef(path->keys[1]));
  EXPECT_STREQ("B", KORegKeyNameRef(KORegPathGetKey(path)));
  // The text has 6 characters, so this is its terminating zero: an empty name. The result points
  // into the caller's text, which must outlive it.
  EXPECT_EQ(text + 6, valueName);
  KORegClosePath(path);

  ASSERT_EQ(0, KORegOpenPath(top, "A\\B\\Tick", '\\', &valueName, &path));
  EXPECT_STREQ("Tick", valueName);
  EXPECT_STREQ("B", KORegKeyNameRef(KORegPathGetKey(path)));
  KORegClosePath(path);

  ASSERT_EQ(0, KORegOpenPath(top, "", '/', nullptr, &path));
  EXPECT_EQ(top, KORegPathGetKey(path)) << "an empty path is the start key";
  KORegClosePath(path);
  // Each bad argument has its own code: 27001 for a null path text, 27017 for a missing output
  // pointer, 27007 for an invalid start key.
  EXPECT_EQ(27001, KORegCreatePath(top, nullptr, '/', 0, nullptr, &path));
  EXPECT_EQ(27017, KORegOpenPath(top, "A", '/', nullptr, nullptr));
  EXPECT_EQ(27007, KORegOpenPath(0, "A", '/', nullptr, &path));
  KORegClosePath(nullptr);
}

TEST_F(KoregTest, PathForEachKeyOrders) {
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(top, "x/y/z", '/', 0, nullptr, &path));
  // The key names are single letters, so the joined string shows the order of the visits.
  auto names = [&](uint32_t flags) {
    std::string out;
    EXPECT_EQ(0, KORegPathForEachKey(
                     path, flags,
                     [](KORegHandle key, void* user) {
                       *static_cast<std::string*>(user) += KORegKeyNameRef(key);
                       return 1;
                     },
                     &out));
    return out;
  };
  // The start key is not visited, although it is the first entry of the path's keys.
  EXPECT_EQ("xyz", names(0));
  EXPECT_EQ("zyx", names(KOREG_PATH_DEEPEST_FIRST));
  EXPECT_EQ("xy", names(KOREG_PATH_WITHOUT_DEEPEST));
  EXPECT_EQ("yx", names(KOREG_PATH_DEEPEST_FIRST | KOREG_PATH_WITHOUT_DEEPEST));
  int calls = 0;
  // The callback answers 1 at the first key and 0 at the second, so z is not reached.
  KORegPathForEachKey(
      path, 0, [](KORegHandle, void* user) { return ++*static_cast<int*>(user) < 2 ? 1 : 0; }, &calls);
  EXPECT_EQ(2, calls) << "a false answer stops the walk";
  EXPECT_EQ(27017, KORegPathForEachKey(path, 0, nullptr, nullptr));
  EXPECT_EQ(27007, KORegPathForEachKey(nullptr, 0, [](KORegHandle, void*) { return 1; }, nullptr));
  KORegClosePath(path);
}

TEST(KoregBuildPath, JoinsBoundedParts) {
  // "AB/CD/EF" needs 8 characters and a terminating zero. `small` is one byte short and keeps 7
  // characters; `exact` just fits.
  char small[8];
  char exact[9];
  // The closing nullptr ends the variable argument list and must not be left out.
  EXPECT_EQ(nullptr, KORegBuildPath(small, sizeof(small), 0, "AB", "CD", "EF", nullptr));
  EXPECT_STREQ("AB/CD/E", small) << "the truncated text stays";
  EXPECT_EQ(exact, KORegBuildPath(exact, sizeof(exact), 0, "AB", "CD", "EF", nullptr));
  EXPECT_STREQ("AB/CD/EF", exact);
  EXPECT_EQ(exact, KORegBuildPath(exact, sizeof(exact), '\\', "AB", "CD", nullptr));
  EXPECT_STREQ("AB\\CD", exact);
  EXPECT_EQ(nullptr, KORegBuildPath(exact, sizeof(exact), 0, nullptr));
  EXPECT_EQ(nullptr, KORegBuildPath(exact, 0, 0, "A", nullptr));
}

TEST_F(KoregTest, DirectAccess) {
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(top, "CYCLICSYSTEM", '/', 0, nullptr, &path));
  KORegClosePath(path);
  // Direct calls take a path from the root instead of a handle, so the test's own key has to lead
  // it.
  std::string tick = full("CYCLICSYSTEM/SystemTick");
  EXPECT_EQ(-5, KORegDirectGetLong(tick.c_str(), -5));
  ASSERT_EQ(0, KORegDirectSetLong(tick.c_str(), 1000));
  EXPECT_EQ(1000, KORegDirectGetLong(tick.c_str(), -5));
  // 99 would be the answer for a value that cannot be found; the 0 is what the set stored.
  EXPECT_EQ(0u, KORegDirectGetFlags(tick.c_str(), 99));

  std::string text = full("CYCLICSYSTEM/Name");
  // Size 0 lets the string's length be measured, zero byte included: "longer" takes 7 bytes.
  ASSERT_EQ(0, KORegDirectSetValue(text.c_str(), 5, KOREG_TYPE_STRING, "longer", 0));
  EXPECT_EQ(-5, KORegDirectGetLong(text.c_str(), -5)) << "data longer than 4 bytes";
  EXPECT_EQ(5u, KORegDirectGetFlags(text.c_str(), 99)) << "flags also when the data does not fit";
  uint32_t flags = 0;
  char buffer[8];
  // Goes in as the buffer's capacity, 8, and comes back as the data's size, 7.
  uint32_t size = sizeof(buffer);
  ASSERT_EQ(0, KORegDirectQueryValueEx((name_ + "\\CYCLICSYSTEM\\Name").c_str(), '\\', &flags, nullptr, buffer, &size));
  EXPECT_STREQ("longer", buffer);
  EXPECT_EQ(7u, size);

  EXPECT_EQ(27003, KORegDirectSetLong(full("NOKEY/Value").c_str(), 1));
  KORegHandle none = 0;
  EXPECT_EQ(27003, KORegOpenKey(top, "NOKEY", &none)) << "direct set creates no key";
  EXPECT_EQ(27001, KORegDirectSetLong(nullptr, 1));
  EXPECT_EQ(-5, KORegDirectGetLong(nullptr, -5));
}

TEST_F(KoregTest, IterationFromIndexAndStop) {
  KORegHandle k = create(top, "k");
  for (const char* n : {"a", "b", "c"}) KORegCloseKey(create(k, n));
  for (int32_t i = 0; i < 3; ++i) KORegSetValue(k, ("v" + std::to_string(i)).c_str(), 0, KOREG_TYPE_LONG, &i, 4);
  KORegSetValue(k, "text", 0, KOREG_TYPE_STRING, std::string(300, 'x').c_str(), 0);
  KORegCloseKey(k);

  std::vector<std::string> seen;
  auto collectKeys = [](KORegHandle sub, const char* name, void* user) {
    EXPECT_STREQ(name, KORegKeyNameRef(sub)) << "the sub-key is open for the call";
    auto* v = static_cast<std::vector<std::string>*>(user);
    v->push_back(name);
    // After the first push the size is 1, so the answer is 0 and the walk ends. Starting at index
    // 1 it has seen only "b".
    return v->size() < 1 ? 1 : 0;
  };
  EXPECT_EQ(0, KORegIterateSubKeys(top, "k", '/', 1, collectKeys, &seen));
  EXPECT_EQ((std::vector<std::string>{"b"}), seen);

  struct Seen {
    std::vector<std::string> names;
    std::vector<uint32_t> sizes;
  } values;
  EXPECT_EQ(0, KORegIterateValue(
                   top, "k", '/', 1,
                   [](const char* name, KORegValueType, const void*, uint32_t size, void* user) {
                     static_cast<Seen*>(user)->names.push_back(name);
                     static_cast<Seen*>(user)->sizes.push_back(size);
                     return 1;
                   },
                   &values));
  // Index 1 skips v0. Values come in the order they were set, not sorted as keys are: "text" would
  // otherwise precede "v1".
  EXPECT_EQ((std::vector<std::string>{"v1", "v2", "text"}), values.names);
  EXPECT_EQ((std::vector<uint32_t>{4, 4, 301}), values.sizes) << "the data buffer grows past 256 bytes";

  int calls = 0;
  auto count = [](const char*, KORegValueType, const void*, uint32_t, void* user) {
    ++*static_cast<int*>(user);
    return 1;
  };
  // A missing key counts as having no values and gives 0, whereas walking its sub-keys gives
  // 27003.
  EXPECT_EQ(0, KORegIterateValue(top, "missing", '/', 0, count, &calls));
  EXPECT_EQ(0, calls);
  EXPECT_EQ(27003, KORegIterateSubKeys(top, "missing", '/', 0, collectKeys, &seen));
  EXPECT_EQ(27017, KORegIterateSubKeys(top, "k", '/', 0, nullptr, nullptr));
}

TEST_F(KoregTest, CopyKeyIsDeepAndNeverNv) {
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(top, "src/sub/leaf", '/', 0, nullptr, &path));
  KORegSetValue(KORegPathGetKey(path), "deep", KOREG_FLAG_NV, KOREG_TYPE_STRING, "d", 0);
  KORegClosePath(path);
  // The four bytes of a little-endian 7. The size is explicit because the data contains zero
  // bytes.
  ASSERT_EQ(0, KORegDirectSetValue(full("src/top").c_str(), KOREG_FLAG_NV, KOREG_TYPE_LONG, "\x07\0\0\0", 4));

  ASSERT_EQ(0, KORegCopyKey(top, "src", "dst"));
  EXPECT_EQ(7, KORegDirectGetLong(full("dst/top").c_str(), 0));
  EXPECT_EQ(0u, KORegDirectGetFlags(full("dst/top").c_str(), 99));
  char buffer[4];
  uint32_t size = sizeof(buffer);
  ASSERT_EQ(0, KORegDirectQueryValue(full("dst/sub/leaf/deep").c_str(), nullptr, buffer, &size));
  EXPECT_STREQ("d", buffer);
  EXPECT_EQ(0u, KORegDirectGetFlags(full("dst/sub/leaf/deep").c_str(), 99));

  // Makes the copy differ from its source, so a second copy that overwrote it would bring the 7
  // back.
  ASSERT_EQ(0, KORegDirectSetLong(full("dst/top").c_str(), 1));
  EXPECT_EQ(0, KORegCopyKey(top, "src", "dst")) << "an existing destination is left alone";
  EXPECT_EQ(1, KORegDirectGetLong(full("dst/top").c_str(), 0));
  EXPECT_EQ(27003, KORegCopyKey(top, "nothing", "dst2"));
}

struct HookLog {
  std::atomic<int> calls{0};
  std::atomic<KORegHandle> lastKey{0};
};

void countHook(KORegHandle key, uint32_t user) {
  auto* log = reinterpret_cast<HookLog*>(static_cast<uintptr_t>(user));
  // Stored before the count rises, so whoever sees the new count also sees its key.
  log->lastKey = key;
  ++log->calls;
}

TEST_F(KoregTest, ChangeHookFiresForNvChangesAndDeletesOnly) {
  HookLog log;
  KORegHandle k = create(top, "k");
  // Steps compare against the running total, so an unexpected extra call also fails the steps
  // after it.
  auto expectCalls = [&](const char* step, int calls) { EXPECT_EQ(calls, log.calls.load()) << step; };
  const int32_t n = 1;
  // Installing the hook calls it once at once, with the root key.
  ASSERT_EQ(0, KORegSetChangeHook(countHook, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&log))));
  expectCalls("installed", 1);
  EXPECT_EQ(KOREG_ROOT, log.lastKey.load());

  KORegSetValue(k, "plain", 0, KOREG_TYPE_LONG, &n, 4);
  KORegSetValue(k, "plain", 0x80, KOREG_TYPE_LONG, &n, 4);
  expectCalls("non-NV sets", 1);
  KORegSetValue(k, "nv", KOREG_FLAG_NV, KOREG_TYPE_LONG, &n, 4);
  expectCalls("NV set", 2);
  EXPECT_EQ(k, log.lastKey.load()) << "the caller's handle";
  // The value was NV until this call, so losing the flag counts as a change; repeating the same
  // set does not.
  KORegSetValue(k, "nv", 0, KOREG_TYPE_LONG, &n, 4);
  expectCalls("former NV value set with flags 0", 3);
  KORegSetValue(k, "nv", 0, KOREG_TYPE_LONG, &n, 4);
  expectCalls("no longer NV", 3);
  // "nv" already holds a long, and a set with another type is refused, so nothing changed.
  KORegSetValue(k, "nv", KOREG_FLAG_NV, KOREG_TYPE_STRING, "x", 0);
  expectCalls("refused set (27013)", 3);
  KORegDeleteValue(k, "plain");
  expectCalls("delete of a non-NV value", 3);
  KORegSetValue(k, "nv", KOREG_FLAG_NV, KOREG_TYPE_LONG, &n, 4);
  KORegDeleteValue(k, "nv");
  // Two more calls: one for setting the value as NV again, one for deleting it.
  expectCalls("delete of an NV value", 5);
  KORegCloseKey(create(k, "sub"));
  expectCalls("key creation", 5);
  KORegHandle held = create(k, "held");
  EXPECT_EQ(27010, KORegDeleteKey(k, "held"));
  expectCalls("failed key delete", 5);
  KORegCloseKey(held);
  EXPECT_EQ(0, KORegDeleteKey(k, "held"));
  expectCalls("key delete", 6);
  EXPECT_EQ(0, KORegDeleteKeyBlocking(k, "sub", 1000));
  expectCalls("blocking key delete", 7);
  EXPECT_EQ(k, log.lastKey.load());

  // The hook holds the address of `log`, and the fixture removes it only after this function has
  // ended, too late for a local.
  ASSERT_EQ(0, KORegSetChangeHook(nullptr, 0));
  KORegSetValue(k, "nv", KOREG_FLAG_NV, KOREG_TYPE_LONG, &n, 4);
  expectCalls("removed hook", 7);
  KORegCloseKey(k);
}

}  // namespace
