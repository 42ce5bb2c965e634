#pragma once
// A started I/O scheduler on a test time record, halted at first, driven
// tick by tick through the step counter the way the outside loader does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "configuration/koreg.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/sios_notify.h"
#include "kernel/rtk_object.h"
#include "support/time_record.h"

namespace siostest {

// The scheduler task outlives every test object, so its record must too.
inline testsupport::ScopedTimeRecord& record() {
  static auto* r = new testsupport::ScopedTimeRecord;
  return *r;
}

inline std::atomic_ref<int32_t> stepCounter() { return std::atomic_ref<int32_t>(record()->stepCounter); }
inline uint32_t load(uint32_t& word) { return std::atomic_ref<uint32_t>(word).load(); }

inline int32_t fakeImageInit(uint32_t, uint32_t) { return 0; }
inline int32_t fakeImageExit() { return 0; }
inline void fakeImageNotify(void (*)(void)) {}

class Sios : public ::testing::Test {
 public:
  static uint64_t schedTime() {
    uint64_t t = 0;
    siosGetTickTime(&t);
    return t;
  }

 protected:
  // Kernel and registry only: for tests that set up start-up themselves.
  void prepare(int32_t tickUsec = 1000) {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    KORegPathHandle path = nullptr;
    ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM", '/', 0, nullptr, &path));
    KORegClosePath(path);
    if (tickUsec != 1000) {
      ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/SystemTick", tickUsec));
    }
    record().setUnixTime(1700000000);
    stepCounter().store(-1);
    static const SiosImageTableOps ops = {fakeImageInit, fakeImageExit, fakeImageNotify};
    siosSetImageTableOps(&ops);
    ASSERT_EQ(0, siosInit());
  }
  void start(int32_t tickUsec = 1000) {
    prepare(tickUsec);
    ASSERT_EQ(0, siosStart("SWIOTIMER"));
    ASSERT_EQ(0, siosCreateClient(&client_));
    sync();
  }
  // Returns once the scheduler has begun a pass after this call: every
  // pass before it has ended.
  void sync() { ASSERT_EQ(0u, siosQueueJob(client_, nullptr, nullptr, 0)); }
  void step(int32_t ticks) {
    stepCounter().store(ticks);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stepCounter().load() != -1) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the scheduler does not step";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sync();
  }
  SiosClient* client_ = nullptr;
};

}  // namespace siostest
