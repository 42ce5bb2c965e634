// A minimal runtime for the companion tests: it creates its exception
// channel, starts ferrantdbg with its own process id (argv[1] is the
// program), lets a thread made after the attach hit a breakpoint, resumes
// it through an answer and ends. It leaves the companion's process id in
// "companion.pid" so the test can watch the companion end with it. With
// "churn" as argv[2], threads start and end all the while, as in a busy
// runtime, also while the companion attaches.
// Exit codes: 0 done, 2 and up name the step that failed.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "exception/exc_channel.h"
#include "exception/exc_pipe_record.h"
#include "host/host_process.h"
#include "host/host_seqpacket.h"
#include "host/host_trace.h"
#include "dbg_faults.h"

namespace {

constexpr uint32_t kGuardMs = 30000;

int fail(int code, const char* what) {
  std::fprintf(stderr, "dbg_target: %s\n", what);
  return code;
}

bool traced() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
  return false;
}

struct Churn {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  explicit Churn(bool on) {
    for (int i = 0; on && i < 4; ++i)
      threads.emplace_back([this] {
        while (!stop) std::thread([] {}).join();
      });
  }
  ~Churn() {
    stop = true;
    for (std::thread& t : threads) t.join();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail(2, "usage: dbg_target <ferrantdbg> [churn]");
  Churn churn(argc > 2 && std::strcmp(argv[2], "churn") == 0);
  std::stringstream name;
  name << std::ifstream("InstanceName.txt").rdbuf();
  hostTraceAllowDescendants();
  HostSeqpacketListener* listener = hostSeqpacketListen(excChannelName(name.str()));
  if (!listener) return fail(3, "listen");
  HostPid companion;
  if (!hostProcessSpawn(argv[1], {std::to_string(hostProcessId())}, hostCurrentDirectory(), &companion))
    return fail(4, "spawn");
  std::ofstream("companion.pid") << companion << '\n';
  HostSeqpacket* channel = nullptr;
  if (hostSeqpacketAccept(listener, companion, kGuardMs, &channel) != HostSeqpacketStatus::Ok)
    return fail(5, "accept");
  int code = 0;
  for (uint32_t i = 0; i < kGuardMs && !traced(); ++i) {
    if (hostProcessWait(companion, 0, &code) == HostWaitResult::Exited) return fail(6, "the companion did not attach");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!traced()) return fail(6, "not traced");

  uint32_t result = 0;
  std::thread t([&] { result = dbgFaultBreak(); });
  ExceptionPipeRecord record;
  size_t size = 0;
  if (hostSeqpacketReceive(channel, std::as_writable_bytes(std::span(&record, 1)), kGuardMs, &size) !=
          HostSeqpacketStatus::Ok ||
      size != sizeof record || record.exceptionCode != kExcCodeBreakpoint)
    return fail(7, "no breakpoint record");
  ExceptionPipeAnswer answer{record.threadId, kExcAnswerResume, record.context};
  if (hostSeqpacketSend(channel, std::as_bytes(std::span(&answer, 1))) != HostSeqpacketStatus::Ok)
    return fail(8, "answer");
  t.join();
  if (result != 5) return fail(9, "wrong result");
  hostSeqpacketListenerClose(listener);
  return 0;
}
