/*
 * Asks dladdr which symbol covers an address and copies out its name and start.
 */
#include "host/host_symbol.h"

#include <dlfcn.h>

#include <cstring>

bool hostSymbolFind(uintptr_t address, char* name, size_t size, uintptr_t* start) {
  Dl_info info;
  if (!name || size == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname) return false;
  std::strncpy(name, info.dli_sname, size - 1);
  // strncpy adds no terminator when it cuts.
  name[size - 1] = '\0';
  if (start) *start = reinterpret_cast<uintptr_t>(info.dli_saddr);
  return true;
}
