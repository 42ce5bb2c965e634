#pragma once
// Task classes on a halted, test-driven I/O scheduler: the registry keys
// of the classes are written before they are made, and a trace of what
// the cycles did is collected from every task that runs them.
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "cyclicsystem/cyp.h"
#include "cyclicsystem/sios_fixture.h"
#include "cyclicsystem/tc.h"
#include "cyclicsystem/tce.h"
#include "kernel/konot.h"

namespace tctest {

struct TraceEntry {
  std::string what;
  uint32_t timeUsec;
};

class Trace {
 public:
  void add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({std::move(what), siosGetTimeUsec()});
  }
  std::vector<TraceEntry> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(entries_);
  }

 private:
  std::mutex mutex_;
  std::vector<TraceEntry> entries_;
};

inline Trace& trace() {
  static auto* t = new Trace;
  return *t;
}

inline void setClassKey(const char* name, const char* key, int32_t value) {
  char path[128];
  std::snprintf(path, sizeof path, "CYCLICSYSTEM/TASKCLASSES/%s/%s", name, key);
  KORegPathHandle handle = nullptr;
  char keyPath[96];
  std::snprintf(keyPath, sizeof keyPath, "CYCLICSYSTEM/TASKCLASSES/%s", name);
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, keyPath, '/', 0, nullptr, &handle));
  KORegClosePath(handle);
  ASSERT_EQ(0, KORegDirectSetLong(path, value));
}

// A class's registry keys: cycle time and input displacement in
// microseconds, priority of its cyclic task; a tolerance of one cycle, as
// the default 10000 is no multiple of most cycle times.
inline void configureClass(const char* name, int32_t cycleUsec, int32_t inputUsec, int32_t priority = 200) {
  setClassKey(name, "CycleTime", cycleUsec);
  setClassKey(name, "Tolerance", cycleUsec);
  setClassKey(name, "InputDisplacement", inputUsec);
  setClassKey(name, "Priority", priority);
}

class Tc : public siostest::Sios {
 protected:
  // Kernel, registry, notifications, program pool and task classes on a
  // started, halted scheduler.
  void bringUp() {
    start();
    ASSERT_EQ(0, konotInit());
    ASSERT_TRUE(cypInit());
    ASSERT_EQ(0, TcInit());
  }
  TcRecord* create(const char* name) {
    TcRecord* tc = nullptr;
    EXPECT_EQ(0, tcCreateCyclic(name, &tc));
    return tc;
  }

  // Steps the scheduler until the request has answered.
  int32_t finish(std::future<int32_t>& request) {
    for (int steps = 0; steps < 5000; ++steps) {
      if (request.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return request.get();
      step(1);
    }
    ADD_FAILURE() << "the request never ended";
    return -1;
  }
};

}  // namespace tctest
