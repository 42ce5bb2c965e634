/*
 * Answers memory queries from the kernel's text counters, opened and parsed anew on each call so
 * that no state is kept. Process figures come in pages and system figures in kilobytes; both are
 * scaled to bytes where the caller expects bytes.
 */
#include "host/host_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// One "Key:   value kB" line of /proc/meminfo.
bool meminfoKb(const char* key, uint64_t* kilobytes) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  bool found = false;
  size_t keyLen = std::strlen(key);
  while (!found && std::fgets(line, sizeof line, f)) {
    unsigned long long value;
    // The colon check demands the whole key, so a key that merely begins a longer one does not
    // match.
    if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':' &&
        std::sscanf(line + keyLen + 1, "%llu", &value) == 1) {
      *kilobytes = value;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

bool hostMemoryStatus(uint64_t* workingSetBytes, uint64_t* availableBytes) {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return false;
  unsigned long long sizePages, residentPages;
  int fields = std::fscanf(f, "%llu %llu", &sizePages, &residentPages);
  std::fclose(f);
  long pageSize = sysconf(_SC_PAGESIZE);
  uint64_t availableKb;
  // All sources must answer before either output is written. With 4096-byte pages, 1000 resident
  // pages give 4096000 bytes.
  if (fields != 2 || pageSize <= 0 || !meminfoKb("MemAvailable", &availableKb)) return false;
  *workingSetBytes = residentPages * static_cast<uint64_t>(pageSize);
  *availableBytes = availableKb * 1024u;
  return true;
}

bool hostInstalledMemoryKb(uint64_t* kilobytes) { return meminfoKb("MemTotal", kilobytes); }
