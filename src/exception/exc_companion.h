#pragma once
// The debug companion "ferrantdbg", which traces this process and sends
// its exceptions over the exception channel.
#include "host/host_process.h"

#define EXC_COMPANION_PROGRAM "ferrantdbg"

// Starts "ferrantdbg <own pid>" from the runtime's program directory;
// true and its process id in *pid.
bool runDebugCompanion(HostPid* pid);
