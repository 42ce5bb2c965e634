#include "host/host_codepatch.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

thread_local int t_lastError = 0;

uintptr_t pageOf(uintptr_t address) {
  static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return address & ~(pageSize - 1);
}

// The protection of the mapping that holds `address`, from the kernel's
// list of this process's mappings; -1 when no mapping holds it.
int protectionOf(uintptr_t address) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  int protection = -1;
  char line[512];
  while (protection < 0 && std::fgets(line, sizeof line, maps)) {
    unsigned long low = 0, high = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s", &low, &high, perms) != 3) continue;
    if (address < low || address >= high) continue;
    protection = (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                 (perms[2] == 'x' ? PROT_EXEC : 0);
  }
  std::fclose(maps);
  return protection;
}

}  // namespace

bool hostCodeReadByte(uintptr_t address, uint8_t* value) {
  // Through the kernel, so that an unmapped address is an error, not a fault.
  iovec local = {value, 1};
  iovec remote = {reinterpret_cast<void*>(address), 1};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1) return true;
  t_lastError = errno;
  return false;
}

bool hostCodeWriteByte(uintptr_t address, uint8_t value) {
  // Only code: giving a data page code rights back afterwards would break
  // the data's writers.
  int protection = protectionOf(address);
  if (protection < 0 || !(protection & PROT_EXEC)) {
    t_lastError = protection < 0 ? EFAULT : EINVAL;
    return false;
  }
  void* page = reinterpret_cast<void*>(pageOf(address));
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (mprotect(page, pageSize, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
    t_lastError = errno;
    return false;
  }
  *reinterpret_cast<volatile uint8_t*>(address) = value;
  __builtin___clear_cache(reinterpret_cast<char*>(address), reinterpret_cast<char*>(address + 1));
  mprotect(page, pageSize, protection);
  return true;
}

int hostCodeLastError() { return t_lastError; }
