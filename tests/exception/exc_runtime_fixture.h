#pragma once
// A runtime brought up as the root task brings it up, with the parts the
// exceptions need: kernel, registry, device manager and NV memory (over the
// in-memory NV device), "targetConfig.txt" with the exception trace, the
// logbooks with "$kologsys" from "KOLOGGER", the debug API, and the
// exception tasks started by ExcTasksStart, which starts the real debug
// companion ferrantdbg from this program's directory. The instance
// directory is a private temporary directory and the working directory.
//
// The process end after an exception only records the restart kind, so
// that the test can look at what the exception left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../nvmem/nvblock_fixture.h"
#include "configuration/target_config.h"
#include "eventlog/eventlog.h"
#include "eventlog/kolog.h"
#include "exception/debugapi/debug_api.h"
#include "exception/exc.h"
#include "exception/exc_data.h"
#include "exception/exc_end.h"
#include "kernel/konot.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "host/host_process.h"
#include "kernel/rtk_task.h"
#include "kernel/sysstate.h"
#include "support/temp_dir.h"

namespace exce2e {

inline constexpr uint32_t kDataRecordKind = 254;

struct LogEntry {
  uint32_t id = 0;
  uint32_t code = 0;
  uint32_t kind = 0;
  uint32_t severity = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> payload;
  bool hasText(const std::string& text) const {
    return payload.size() > text.size() && std::string(payload.begin(), payload.begin() + text.size()) == text &&
           payload[text.size()] == 0;
  }
};

// Every record of the logbook, oldest first.
inline std::vector<LogEntry> logEntries(EventLogHandle log) {
  std::vector<LogEntry> entries;
  uint32_t id = 0;
  if (eventLogCurrentRecordIdGet(log, &id) != 0 || id == 0) return entries;
  for (;;) {
    LogEntry e;
    e.id = id;
    uint32_t length = 0;
    uint16_t status = eventLogRead(log, id, nullptr, nullptr, nullptr, nullptr, &e.kind, &length, nullptr, &e.code,
                                   &e.severity, &e.flags);
    if (status != 0 && status != 31258) break;
    e.payload.resize(length);
    uint32_t got = 0;
    if (length) eventLogBinaryDataRead(log, id, length, e.payload.data(), &got);
    e.payload.resize(got);
    entries.insert(entries.begin(), e);
    if (status == 31258 || eventLogPreviousRecordIdGet(log, id, &id) != 0) break;
  }
  return entries;
}

inline uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes.at(offset + i);
  return value;
}

inline std::mutex& endsLock() {
  static std::mutex lock;
  return lock;
}
inline std::vector<uint32_t>& ends() {
  static std::vector<uint32_t> kinds;
  return kinds;
}
inline void recordEnd(uint32_t kind) {
  std::lock_guard<std::mutex> guard(endsLock());
  ends().push_back(kind);
}

inline int tracerPid() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10));
  return 0;
}

inline uint64_t effectiveCapabilities() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("CapEff:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// Why the host will not let the companion trace this process; empty when
// it will. Scope 1 is met by the runtime itself (it names its descendants
// as tracers); scope 2 needs the capability to trace any process.
inline std::string ptraceRefusal() {
  constexpr uint64_t kCapSysPtrace = 1ull << 19;
  std::ifstream scopeFile("/proc/sys/kernel/yama/ptrace_scope");
  int scope = 0;
  if (!(scopeFile >> scope)) return "";
  if (scope >= 3) return "ptrace is disabled on this host (yama ptrace_scope 3)";
  if (scope == 2 && !(effectiveCapabilities() & kCapSysPtrace))
    return "yama ptrace_scope 2 and no CAP_SYS_PTRACE: the companion may not trace this process";
  return "";
}

// 't' while the thread is held in a tracing stop.
inline char threadState(uint32_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

inline SysStateBlock* stateBlock() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

class RuntimeFixture : public NvBlockTest {
 protected:
  void SetUp() override {
    if (std::string refusal = ptraceRefusal(); !refusal.empty()) GTEST_SKIP() << refusal;
    NvBlockTest::SetUp();
    instance_ = "exce2e" + std::to_string(hostProcessId());
    dir_.write("InstanceName.txt", instance_);
    dir_.write(TARGET_CONFIG_FILE,
               "exceptTrace = yes\nexceptTraceFileDevice = \"" + dir_.path().string() + "\"\n");
    ASSERT_TRUE(hostSetCurrentDirectory(dir_.path().string()));
    targetConfigLoad();

    ER_setWriteHook(nullptr);
    ASSERT_EQ(0, konotInit());
    ASSERT_EQ(0, eventLogInit());
    // The logbooks are modules of the module store.
    ASSERT_TRUE(VlmListCreate());
    ASSERT_TRUE(moInit());
    KORegHandle root = 0, key = 0;
    const uint32_t size = 64 * 1024, id = 0;
    ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr));
    ASSERT_EQ(0, KORegCreateKey(root, "KOLOGSYS", 0, &key, nullptr));
    ASSERT_EQ(0, KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &size, 4));
    ASSERT_EQ(0, KORegSetValue(key, "LogID", 0, KOREG_TYPE_LONG, &id, 4));
    ASSERT_EQ(0, eventLogLoad(0));
    log_ = eventLogHandleGet("$kologsys");
    ASSERT_NE(0u, log_);
    excSetDataRecordWriter(ER_write_data);
    excSetProcessEnd(recordEnd);

    ASSERT_TRUE(debugInitializeApi());
    ASSERT_TRUE(ExcTasksStart(instance_.c_str()));
    // A fault before the companion traces this process would end it.
    ASSERT_TRUE(eventually([] { return tracerPid() != 0; }))
        << "ferrantdbg did not attach (its output above tells why)";
  }

  void TearDown() override {
    if (IsSkipped()) return;
    NvBlockTest::TearDown();
  }

  bool waitForEntry(uint32_t code, const std::string& text) {
    return eventually([&] {
      for (const LogEntry& e : logEntries(log_))
        if (e.code == code && e.hasText(text)) return true;
      return false;
    });
  }

  // Waits for the process end the restart control would make; true when
  // it came with kind 64.
  static bool endedWithKind64() {
    if (!eventually([] {
          std::lock_guard<std::mutex> guard(endsLock());
          return !ends().empty();
        }))
      return false;
    std::lock_guard<std::mutex> guard(endsLock());
    return ends() == std::vector<uint32_t>{EXC_RESTART_KIND64};
  }

  std::vector<LogEntry> entriesOfKind(uint32_t kind) {
    std::vector<LogEntry> out;
    for (const LogEntry& e : logEntries(log_))
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  std::string traceText() const {
    std::ifstream in(dir_.path() / "exctrace.txt");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  testsupport::TempDir dir_{"exce2e"};
  std::string instance_;
  EventLogHandle log_ = 0;
};

// A runtime task that runs `work(argument)` once, when told to.
struct WorkTask {
  using Work = uint32_t (*)(uint32_t);
  static constexpr uint16_t kPriority = 10;
  Work work;
  uint32_t argument;
  RtkIdent ident = 0;
  uint32_t threadId = 0;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> result{0};

  static void run(void* self) {
    auto* t = static_cast<WorkTask*>(self);
    t->result = t->work(t->argument);
    t->done = true;
    RtkDeleteTask(0);
  }
  WorkTask(const char* name, Work w, uint32_t a) : work(w), argument(a) {
    EXPECT_EQ(0, RtkCreateTask(name, kPriority, 0, 16384, RTK_TASK_SUSPENDED, run, this, &ident));
    EXPECT_EQ(0, RtkGetTaskInfo(ident, nullptr, nullptr, nullptr, nullptr, nullptr, &threadId));
  }
  void start() { EXPECT_EQ(0, RtkResumeTask(ident)); }
};

}  // namespace exce2e
