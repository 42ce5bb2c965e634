#pragma once
// The processes of one simulator instance, as ferrantstop finds them: a
// running process whose executable is one of the instance programs
// ("ferrant", "ferrantdbg", "ferrantloader", by file name) and whose
// working directory is the instance directory. Programs of the same name
// elsewhere, and other instances, never match.
#include <stdint.h>

#include <string>
#include <string_view>

#include "host/host_process.h"

struct StopInstance {
  std::string dir;          // the instance directory (absolute)
  uint32_t terminated = 0;  // processes ended by mode 1
  uint32_t refused = 0;     // processes mode 1 could not end
};

enum { STOP_FIND_ANY = 0, STOP_FIND_TERMINATE = 1 };

bool stopIsInstanceProgram(const HostProcessInfo& process, std::string_view dir);
// STOP_FIND_ANY: true when one of the instance's programs is running.
// STOP_FIND_TERMINATE: ends every one that is running (counted in
// `instance`) and answers false.
bool stopFindInstanceProcesses(StopInstance* instance, int mode);
