/*
 * Ends the instance of the working directory in two stages. stopMain first asks by setting the end
 * event and polls until the programs are gone; terminateAll then ends by force whatever still
 * runs, and is also the direct way when asking cannot work. One StopInstance passes through these
 * steps, carrying the directory to match and the counts from which terminateAll derives its
 * result.
 */
#include "tools/stop/stop_main.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/host_clock.h"
#include "host/host_event.h"
#include "host/host_shm.h"
#include "kernel/rtk_time_shared.h"
#include "startup/sim_instance_name.h"
#include "startup/sim_instance_objects.h"

namespace {

// The instance counts as up only with a mapping large enough to hold the
// instance-up word and that word non-zero.
bool instanceIsUp(const char* name) {
  HostShm* shm = hostShmOpen(simInstanceObjectName(kSimMappingPrefix, name));
  if (!shm) return false;
  bool up = false;
  if (hostShmSize(shm) >= RTK_TIME_SHARED_MIN_SIZE) {
    auto* word = reinterpret_cast<uint32_t*>(static_cast<char*>(hostShmAddress(shm)) +
                                             RTK_TIME_SHARED_INSTANCE_UP_OFFSET);
    up = std::atomic_ref<uint32_t>(*word).load() != 0;
  }
  hostShmClose(shm);
  return up;
}

// Waits up to `ms` for the programs to go; true when they have.
bool waitGone(StopInstance* instance, uint32_t ms, uint32_t pollMs) {
  // Computed in 64 bits: 5000 ms are already 5000000000 ns, beyond 32 bits. The loop looks before
  // it checks the time, so there is one look even with `ms` 0.
  uint64_t deadline = hostMonotonicNs() + uint64_t{ms} * 1000000;
  for (;;) {
    if (!stopFindInstanceProcesses(instance, STOP_FIND_ANY)) return true;
    if (hostMonotonicNs() >= deadline) return false;
    hostSleepUs(uint64_t{pollMs} * 1000);
  }
}

StopResult terminateAll(StopInstance* instance, const StopOptions& options) {
  // This mode returns false whatever it did, so the outcome is read from the counters in
  // `instance`.
  stopFindInstanceProcesses(instance, STOP_FIND_TERMINATE);
  // A terminated process is gone only once the host has torn it down.
  bool gone = waitGone(instance, 2000, options.pollMs);
  if (!gone || instance->refused != 0) {
    std::fprintf(stderr, "ferrantstop: processes of the instance in %s could not be ended\n", instance->dir.c_str());
    return STOP_FAILED;
  }
  // Nothing was terminated and nothing refused, so this pass met no running program.
  if (instance->terminated == 0) return STOP_ENDED;
  std::fprintf(stderr, "ferrantstop: terminated %u process(es) of the instance in %s\n",
               static_cast<unsigned>(instance->terminated), instance->dir.c_str());
  return STOP_TERMINATED;
}

}  // namespace

bool stopSignalEndEvent(const char* eventName) {
  HostEvent* end = hostEventCreate(eventName);
  if (!end) return false;
  bool set = hostEventSet(end);
  hostEventClose(end);
  return set;
}

StopResult stopMain(const StopOptions& options) {
  StopInstance instance;
  instance.dir = hostCurrentDirectory();
  if (instance.dir.empty()) {
    std::fprintf(stderr, "ferrantstop: the working directory is unknown\n");
    return STOP_FAILED;
  }
  char name[SIM_INSTANCE_NAME_SIZE];
  // The order matters: instanceIsUp may use `name` only after the read has filled it.
  if (!simReadInstanceNameAt(".", name) || !instanceIsUp(name)) return terminateAll(&instance, options);

  std::string endName = simInstanceObjectName(kSimEndEventPrefix, name);
  if (!stopSignalEndEvent(endName.c_str())) return terminateAll(&instance, options);
  for (uint32_t round = 0; round < options.rounds; ++round) {
    if (!stopFindInstanceProcesses(&instance, STOP_FIND_ANY)) return STOP_ENDED;
    // The result is ignored since the wait follows anyway. With the defaults, 15 rounds of 2000 ms
    // pass, about 30 s, before force is used.
    stopSignalEndEvent(endName.c_str());
    if (waitGone(&instance, options.roundMs, options.pollMs)) return STOP_ENDED;
  }
  return terminateAll(&instance, options);
}
