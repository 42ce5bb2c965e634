// Memory types: code, name (also the name of the device that keeps the
// type's blocks) and RAM copies of block memory.
#include <cstring>

#include "kernel/rtk_memory.h"
#include "nvmem/nvblock/nvblock.h"

namespace {

constexpr size_t kBlockAlignment = 32;

struct MemType {
  uint32_t code;
  const char* name;
};

// Lookups walk the table in this order.
constexpr MemType kTypes[] = {
    {NV_MEM_SYSROM, "SYSROM"},   {NV_MEM_USERROM, "USERROM"}, {NV_MEM_PERMMEM, "PERMMEM"},
    {NV_MEM_REGMEM, "REGMEM"},   {NV_MEM_REMMEM, "REMMEM"},   {NV_MEM_USERRAM, "USERRAM"},
    {NV_MEM_TRSFMEM, "TRSFMEM"},
};

}  // namespace

extern "C" {

const char* NvMemTypeName(uint32_t memType) {
  for (const MemType& t : kTypes)
    if (t.code == memType) return t.name;
  return nullptr;
}

uint32_t NvMemTypeFromName(const char* name) {
  if (!name) return NV_MEM_UNKNOWN;
  for (const MemType& t : kTypes)
    if (strcmp(t.name, name) == 0) return t.code;
  return NV_MEM_UNKNOWN;
}

void* NvMemAlloc(uint32_t size) { return ko_aligned_malloc(size ? size : 1, kBlockAlignment); }
void NvMemFree(void* address) { ko_aligned_free(address); }

}  // extern "C"
