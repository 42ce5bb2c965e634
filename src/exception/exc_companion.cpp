#include "exception/exc_companion.h"

#include <string>

#include "host/host_cwd.h"
#include "host/host_trace.h"

bool runDebugCompanion(HostPid* pid) {
  std::string program = hostExecutablePath();
  size_t slash = program.rfind('/');
  char instanceDir[4096];
  if (!pid || slash == std::string::npos || !hostCurrentDir(instanceDir, sizeof instanceDir)) return false;
  // The companion lives beside the runtime but works in the instance
  // directory: it reads the instance name from there.
  std::string companion = program.substr(0, slash) + "/" EXC_COMPANION_PROGRAM;
  // The companion traces its parent, which the host may only allow on request.
  hostTraceAllowDescendants();
  return hostProcessSpawn(companion, {std::to_string(hostProcessId())}, instanceDir, pid);
}
