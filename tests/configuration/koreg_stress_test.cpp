/*
 * Eight threads create, write, delete and enumerate the same four keys for two seconds, with a
 * fifth key held open throughout. Each worker draws its operations at random and checks every
 * answer against the statuses that the races allow. Unexpected answers are only counted while the
 * threads run, and the test judges them after the join. What remains is then compared with each
 * thread's own record, and the shared keys are deleted to show that no handle is left on them.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "koreg_fixture.h"

namespace {

constexpr int kThreads = 8;
constexpr int kShared = 4;
const char* const kSharedNames[kShared] = {"s0", "s1", "s2", "s3"};

class KoregStress : public KoregTest {
 protected:
  // Records the first unexpected answer; the workers go on so that a
  // fault does not turn into a hang of the others.
  void fail(const std::string& what) {
    // Workers report concurrently, so the count and the first message change together under the
    // lock. The test body reads them without it, which is fine only after all threads are joined.
    std::lock_guard<std::mutex> guard(lock_);
    if (failures_++ == 0) first_ = what;
  }
  void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
  }

  void worker(int id, std::chrono::steady_clock::time_point until, KORegHandle persistent, int32_t* persisted) {
    // A fixed seed per thread repeats the same draws in each run. The interleaving, and how many
    // draws fit into the time, still vary.
    std::mt19937 rng(static_cast<uint32_t>(1234 + id));
    const std::string mine = "t" + std::to_string(id);
    int32_t counter = 0;
    while (std::chrono::steady_clock::now() < until) {
      const char* shared = kSharedNames[rng() % kShared];
      KORegStatus st = 0;
      // Six equal outcomes, two of them for the create branch, so a third of the draws create a
      // key, a third delete one, and the rest split between paths and the persistent key.
      switch (rng() % 6) {
        case 0:
        case 1: {
          KORegHandle h = 0;
          st = KORegCreateKey(top, shared, 0, &h, nullptr);
          expect(st == 0, "create " + std::to_string(st));
          // Leaves the switch, not the loop: without a handle the steps below have nothing to work
          // on, and the thread goes on to its next draw.
          if (st) break;
          ++counter;
          st = KORegSetValue(h, mine.c_str(), 0, KOREG_TYPE_LONG, &counter, 4);
          expect(st == 0, "set " + std::to_string(st));
          int32_t read = 0;
          uint32_t size = 4;
          // Nobody else writes this name, and the open handle keeps the key.
          st = KORegQueryValue(h, mine.c_str(), nullptr, &read, &size);
          expect(st == 0 && read == counter, "query " + std::to_string(st));
          // All threads write this name, so its content is unpredictable and only the status is
          // checked. Size 0 lets the string's terminator decide the length.
          st = KORegSetValue(h, "common", 0, KOREG_TYPE_STRING, mine.c_str(), 0);
          expect(st == 0, "set common " + std::to_string(st));
          expect(KORegCloseKey(h) == 0, "close");
          break;
        }
        case 2:
          st = KORegDeleteKey(top, shared);
          // 27010 means another thread still holds the key, 27003 that the key is already gone.
          // Both are normal outcomes of the race.
          expect(st == 0 || st == 27010 || st == 27003, "delete " + std::to_string(st));
          break;
        case 3:
          st = KORegDeleteKeyBlocking(top, shared, 2000);
          expect(st == 0 || st == 27010 || st == 27003, "blocking delete " + std::to_string(st));
          break;
        case 4: {
          KORegPathHandle path = nullptr;
          std::string p = std::string(shared) + "/sub/" + mine;
          st = KORegCreatePath(top, p.c_str(), '/', 0, nullptr, &path);
          // A parent marked by a waiting deleter refuses new opens below it.
          expect(st == 0 || st == 27003, "create path " + std::to_string(st));
          if (st == 0) {
            expect(KORegSetValue(KORegPathGetKey(path), "v", 0, KOREG_TYPE_LONG, &counter, 4) == 0, "path set");
            KORegClosePath(path);
          }
          break;
        }
        case 5: {
          // The count goes up before the set, so it equals the stored value whenever the set
          // succeeds. Each thread has its own element, which is why no lock is needed.
          ++*persisted;
          st = KORegSetValue(persistent, mine.c_str(), 0, KOREG_TYPE_LONG, persisted, 4);
          expect(st == 0, "persistent set " + std::to_string(st));
          std::vector<std::string> seen;
          st = KORegIterateSubKeys(
              top, nullptr, 0, 0,
              [](KORegHandle, const char* name, void* user) {
                // The name is copied into a string at once, so the check after the iteration does
                // not depend on the callback's pointer.
                static_cast<std::vector<std::string>*>(user)->push_back(name);
                return 1;
              },
              &seen);
          expect(st == 0, "iterate " + std::to_string(st));
          // Index enumeration under concurrent change may repeat or skip a
          // name, but never yields one that was not a key.
          for (const std::string& n : seen) {
            // Only direct children of top may appear. A "sub" from the path branch would fail this
            // test.
            expect(n == "persistent" || (n.size() == 2 && n[0] == 's' && n[1] >= '0' && n[1] < '0' + kShared),
                   "iterated name " + n);
          }
          break;
        }
      }
    }
  }

  std::mutex lock_;
  int failures_ = 0;
  std::string first_;
};

TEST_F(KoregStress, EightThreadsOnOverlappingKeys) {
  KORegHandle persistent = create(top, "persistent");
  // Sized in full before the first thread starts, because the workers hold pointers to the
  // elements and a later growth would move them.
  std::vector<int32_t> persisted(kThreads, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { worker(i, until, persistent, &persisted[i]); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures_) << "first: " << first_;

  for (int i = 0; i < kThreads; ++i) {
    int32_t read = -1;
    uint32_t size = 4;
    std::string name = "t" + std::to_string(i);
    // A thread that never drew the persistent branch has written no value, so there is nothing to
    // query.
    if (persisted[i] == 0) continue;
    ASSERT_EQ(0, KORegQueryValue(persistent, name.c_str(), nullptr, &read, &size)) << name;
    EXPECT_EQ(persisted[i], read) << "lost update of " << name;
  }
  KORegCloseKey(persistent);
  for (const char* shared : kSharedNames) {
    // 27010 would mean that some open was not matched by a close. A key that still has "sub" below
    // it must be deletable too.
    KORegStatus st = KORegDeleteKey(top, shared);
    EXPECT_TRUE(st == 0 || st == 27003) << shared << " still held: " << st;
  }
}

}  // namespace
