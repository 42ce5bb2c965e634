#pragma once
// A simulator instance for tests that drive ferrant, ferrantloader and
// ferrantstop: a private instance directory with "InstanceName.txt" and a
// name unique to the test process, the instance's named objects, and the
// programs it started. Everything is removed and ended in the destructor,
// also when the test fails halfway. Header only: it needs the host and
// startup libraries the including test links.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_event.h"
#include "host/host_process.h"
#include "host/host_shm.h"
#include "kernel/rtk_time_shared.h"
#include "startup/sim_instance_objects.h"
#include "tools/loader/loader_defaults.h"

namespace testsupport {

// Polls `done` every 10 ms until it holds or `timeout` passes.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The host names of the threads of a process (/proc/<pid>/task/*/comm).
inline std::vector<std::string> threadNames(HostPid pid) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

inline bool hasThread(HostPid pid, const std::string& name) {
  for (const std::string& n : threadNames(pid)) {
    if (n == name) return true;
  }
  return false;
}

class TestInstance {
 public:
  // `tag` tells instances of one test apart; `nameSuffix` ends the name
  // (raw bytes, e.g. "\r\n").
  explicit TestInstance(const std::string& tag, const std::string& nameSuffix = "")
      : name_("t" + std::to_string(hostProcessId()) + "-" + tag + nameSuffix) {
    dir_ = (std::filesystem::temp_directory_path() / ("ferrant-test-" + std::to_string(hostProcessId()) + "-" + tag))
               .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    dir_ = std::filesystem::canonical(dir_).string();
    writeNameFile(name_);
    std::filesystem::path fscfg = std::filesystem::path(dir_) / kLoaderFsCfgPath;
    std::filesystem::create_directories(fscfg.parent_path());
    std::ofstream(fscfg, std::ios::binary) << kLoaderDefaultFsCfg;
  }

  ~TestInstance() {
    for (HostPid pid : children_) {
      int code = 0;
      if (hostProcessWait(pid, 0, &code) == HostWaitResult::Running) {
        hostProcessTerminate(pid);
        hostProcessWait(pid, 5000, &code);
      }
    }
    hostShmClose(shm_);
    removeObjects();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  TestInstance(const TestInstance&) = delete;
  TestInstance& operator=(const TestInstance&) = delete;

  const std::string& name() const { return name_; }
  const std::string& dir() const { return dir_; }
  std::string object(std::string_view prefix) const { return simInstanceObjectName(prefix, name_); }

  void writeNameFile(const std::string& bytes) const {
    std::ofstream(dir_ + "/InstanceName.txt", std::ios::binary | std::ios::trunc) << bytes;
  }

  // The instance's shared memory as the loader would make it.
  RtkTimeShared* createMapping(size_t bytes = 64 * 1024, bool up = true) {
    shm_ = hostShmCreate(object(kSimMappingPrefix), bytes);
    if (!shm_) return nullptr;
    auto* record = static_cast<RtkTimeShared*>(hostShmAddress(shm_));
    if (up && bytes >= RTK_TIME_SHARED_MIN_SIZE) setUpWord(1);
    return record;
  }

  void setUpWord(uint32_t value) {
    auto* word = reinterpret_cast<uint32_t*>(static_cast<char*>(hostShmAddress(shm_)) +
                                             RTK_TIME_SHARED_INSTANCE_UP_OFFSET);
    std::atomic_ref<uint32_t>(*word).store(value);
  }

  // Starts `program` in the instance directory; 0 when it cannot start.
  HostPid spawn(const std::string& program, const std::vector<std::string>& args = {}) {
    HostPid pid = 0;
    if (!hostProcessSpawn(program, args, dir_, &pid)) return 0;
    children_.push_back(pid);
    return pid;
  }

  // Sets the stop event every 100 ms until `pid` ends or `timeout` passes;
  // repeated because ferrant resets the event once before its wait.
  bool stopAndWait(HostPid pid, std::chrono::milliseconds timeout, int* exitCode) {
    HostEvent* stop = hostEventCreate(object(kSimStopEventPrefix));
    if (!stop) return false;
    bool ended = waitFor(
        [&] {
          hostEventSet(stop);
          return hostProcessWait(pid, 90, exitCode) == HostWaitResult::Exited;
        },
        timeout);
    hostEventClose(stop);
    return ended;
  }

  void removeObjects() const {
    hostShmUnlink(object(kSimMappingPrefix));
    hostEventUnlink(object(kSimStopEventPrefix));
    hostEventUnlink(object(kSimEndEventPrefix));
  }

 private:
  std::string name_;
  std::string dir_;
  HostShm* shm_ = nullptr;
  std::vector<HostPid> children_;
};

}  // namespace testsupport
