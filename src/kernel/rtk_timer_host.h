#pragma once
// The host timer service behind the kernel timers, as a table so that
// tests can put a recording or refusing service in its place (fault
// injection). Not reached by loaded modules. Swap it only while no kernel
// timer is running.
#include "host/host_timer.h"

struct RtkTimerHostOps {
  HostTimerId (*start)(uint32_t periodMs, HostTimerKind kind, HostTimerCallback callback, void* argument);
  bool (*stop)(HostTimerId id);
};

// Installs `ops` (null: the host's own service) and gives the one before.
const RtkTimerHostOps* rtkTimerSetHostOps(const RtkTimerHostOps* ops);
