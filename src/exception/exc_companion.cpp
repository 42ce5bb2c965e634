#include "exception/exc_companion.h"

#include <string>

#include "host/host_trace.h"

bool runDebugCompanion(HostPid* pid) {
  std::string program = hostExecutablePath();
  size_t slash = program.rfind('/');
  if (!pid || slash == std::string::npos) return false;
  std::string dir = program.substr(0, slash);
  // The companion traces its parent, which the host may only allow on request.
  hostTraceAllowDescendants();
  return hostProcessSpawn(dir + "/" EXC_COMPANION_PROGRAM, {std::to_string(hostProcessId())}, dir, pid);
}
