/*
 * Turns the instance name file and a process id text into checked values, reporting failure by a
 * status for the first and by 0 for the second.
 */
#include "tools/dbg/dbg_instance.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

DbgInstanceStatus dbgReadInstanceName(std::string* name) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(kDbgInstanceFile, "rb"), std::fclose);
  if (!f) return DbgInstanceStatus::OpenFailed;
  char line[kDbgInstanceNameMax + 1];
  if (!std::fgets(line, sizeof line, f.get())) return DbgInstanceStatus::ReadFailed;
  name->assign(line, std::strlen(line));
  return DbgInstanceStatus::Ok;
}

HostPid dbgParseProcessId(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  errno = 0;
  char* end;
  unsigned long long v = std::strtoull(text, &end, 0);
  // errno catches overflow and *end trailing text: "08" stops at the 8, because a leading 0
  // selects octal, and gives 0.
  if (errno != 0 || *end != '\0' || v > INT32_MAX) return 0;
  return static_cast<HostPid>(v);
}
