/*
 * Picks an instance's programs out of the host's process list by exact working directory and file
 * name, and either reports that one exists or tries to terminate each.
 */
#include "tools/stop/stop_processes.h"

namespace {

constexpr std::string_view kInstancePrograms[] = {"ferrant", "ferrantdbg", "ferrantloader"};

std::string_view fileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool stopIsInstanceProgram(const HostProcessInfo& process, std::string_view dir) {
  // A plain string comparison, so `dir` must be spelled as the host reports it.
  if (process.cwd != dir) return false;
  std::string_view file = fileNameOf(process.exe);
  for (std::string_view program : kInstancePrograms) {
    if (file == program) return true;
  }
  return false;
}

bool stopFindInstanceProcesses(StopInstance* instance, int mode) {
  for (const HostProcessInfo& p : hostProcessList()) {
    if (!stopIsInstanceProgram(p, instance->dir)) continue;
    if (mode == STOP_FIND_ANY) return true;
    // A failed attempt is counted and the pass goes on.
    if (hostProcessTerminate(p.pid)) ++instance->terminated;
    else ++instance->refused;
  }
  return false;
}
