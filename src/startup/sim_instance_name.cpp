#include "startup/sim_instance_name.h"

#include <cstdio>
#include <cstring>
#include <string>

bool simReadInstanceNameAt(const char* dir, char* buffer) {
  std::memset(buffer, 0, SIM_INSTANCE_NAME_SIZE);
  std::string path = std::string(dir) + "/" SIM_INSTANCE_NAME_FILE;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Binary read: a text-mode read would turn "\r\n" into "\n" on some
  // hosts, and the name must be the same bytes for every program.
  size_t n = std::fread(buffer, 1, SIM_INSTANCE_NAME_SIZE - 1, f);
  (void)n;
  std::fclose(f);
  return true;
}

void simReadInstanceName(char* buffer) { simReadInstanceNameAt(".", buffer); }
