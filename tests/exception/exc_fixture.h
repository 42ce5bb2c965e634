#pragma once
// A runtime with its exception tasks, a fake debug companion (the test
// itself, connected to the exception channel), captured logbook entries
// and a process end that only records the restart kind.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "exception/exc_channel.h"
#include "exception/exc.h"
#include "exception/exc_end.h"
#include "exception/exc_pipe_server.h"
#include "host/host_seqpacket.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_task.h"
#include "kernel/sysstate.h"

namespace exctest {

struct Entry {
  uint32_t number;
  uint32_t type;
  std::string text;
};

struct Capture {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Entry> entries;
  std::vector<uint32_t> ends;
};

inline Capture& capture() {
  static Capture c;
  return c;
}

inline void onEntry(uint32_t number, uint32_t, uint32_t type, uint32_t, const char* text) {
  std::lock_guard<std::mutex> guard(capture().lock);
  capture().entries.push_back({number, type, text ? text : ""});
  capture().changed.notify_all();
}

inline void onEnd(uint32_t kind) {
  std::lock_guard<std::mutex> guard(capture().lock);
  capture().ends.push_back(kind);
  capture().changed.notify_all();
}

// Waits until the process end was taken `count` times. The bound only
// keeps a broken build from hanging; it is no assertion on timing.
inline bool waitForEnds(size_t count) {
  std::unique_lock<std::mutex> guard(capture().lock);
  return capture().changed.wait_for(guard, std::chrono::seconds(60), [&] { return capture().ends.size() >= count; });
}

inline bool hasEntry(uint32_t number, const std::string& textPart = "") {
  std::lock_guard<std::mutex> guard(capture().lock);
  for (const Entry& e : capture().entries)
    if (e.number == number && e.text.find(textPart) != std::string::npos) return true;
  return false;
}

inline SysStateBlock* stateBlock() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

// A runtime task that only waits, to own the thread of a reported fault.
struct IdleTask {
  RtkIdent ident = 0;
  uint32_t threadId = 0;
  static void run(void*) {
    for (;;) RtkSleepTaskUsec(1000000);
  }
  explicit IdleTask(const char* name) {
    EXPECT_EQ(0, RtkCreateTask(name, 10, 0, 16384, 0, run, nullptr, &ident));
    RtkGetTaskInfo(ident, nullptr, nullptr, nullptr, nullptr, nullptr, &threadId);
  }
  ~IdleTask() { RtkDeleteTask(ident); }
};

class ExcFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(0, RtkKernelInit());
    ER_setWriteHook(onEntry);
    excSetProcessEnd(onEnd);
  }
  void SetUp() override {
    excResetPrepared();
    stateBlock()->bootMode = 0x40;
    std::lock_guard<std::mutex> guard(capture().lock);
    capture().entries.clear();
    capture().ends.clear();
  }
  // Starts the channel, its server and the exception tasks, with this
  // process as the companion, and connects to it.
  void startWithCompanion() {
    std::string instance = "exctest" + std::to_string(hostProcessId());
    ASSERT_TRUE(excChannelCreate(instance.c_str()));
    ASSERT_TRUE(excPipeServerStart(hostProcessId()));
    ASSERT_TRUE(excTasksStartLocal());
    ASSERT_EQ(HostSeqpacketStatus::Ok, hostSeqpacketConnect(excChannelName(instance), &companion_));
  }
  void send(const ExceptionPipeRecord& record) {
    auto bytes = std::as_bytes(std::span<const ExceptionPipeRecord, 1>(&record, 1));
    ASSERT_EQ(HostSeqpacketStatus::Ok, hostSeqpacketSend(companion_, bytes));
  }
  static ExceptionPipeRecord record(uint32_t threadId, uint32_t code, uint32_t eip) {
    ExceptionPipeRecord r = {};
    r.debugEventCode = kExcDebugEventException;
    r.processId = static_cast<uint32_t>(hostProcessId());
    r.threadId = threadId;
    r.exceptionCode = code;
    r.exceptionAddress = eip;
    r.context.contextFlags = kExcContextFull;
    r.context.eip = eip;
    return r;
  }
  HostSeqpacket* companion_ = nullptr;
};

}  // namespace exctest
