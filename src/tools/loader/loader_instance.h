#pragma once
// The named host objects of one instance as the loader holds them: the
// shared memory with the time record and the events "FERRANTStop" and
// "FERRANTEnd" + name. The loader that starts an instance creates them all
// fresh and removes them when the instance has ended; a control
// subcommand only opens what a running loader made.
#include <stdint.h>

#include <string>

#include "kernel/rtk_time_shared.h"
#include "startup/sim_instance_name.h"

struct HostShm;
struct HostEvent;

struct LoaderInstance {
  char name[SIM_INSTANCE_NAME_SIZE];
  HostShm* shm;
  RtkTimeShared* record;
  HostEvent* stopEvent;
  HostEvent* endEvent;  // null for an opened instance
};

struct LoaderTimeSettings {
  uint32_t tickUsec = 1000;
  int32_t stepCounter = 0;
  float speedFactor = 1.0f;
};

enum class LoaderInstanceStatus { Ok, NoNameFile, Running, NotRunning, HostRefused };

// Writes DIR/InstanceName.txt holding exactly `name` (created or
// truncated), creating DIR when missing. False on a host failure.
bool loaderWriteInstanceDirectory(const std::string& dir, const std::string& name);

// Reads the name of `dir`, refuses an instance some other process still
// has mapped, removes stale objects of the name and creates them fresh:
// the mapping zeroed with the time settings written, both events unset.
LoaderInstanceStatus loaderInstanceCreate(const std::string& dir, const LoaderTimeSettings& settings,
                                          LoaderInstance* out);
// Opens the mapping and the stop event of a running instance.
LoaderInstanceStatus loaderInstanceOpen(const std::string& dir, LoaderInstance* out);
// Closes what was opened; `remove` also removes the named objects.
void loaderInstanceRelease(LoaderInstance* instance, bool remove);
