// Binds the registry saver's storage table to the NV block "koreg.nvs".
#include "nvmem/koreg_nvstore.h"

#include "configuration/sysconf/koreg_nvstore.h"
#include "diagnostics/debuglog/debuglog.h"
#include "nvmem/nvblock/nvblock.h"

namespace {

constexpr const char* kBlockName = "koreg.nvs";
constexpr uint32_t kRegMem = 243;

uint16_t find(void*, uint8_t** data, uint32_t* size) {
  void* address = nullptr;
  uint16_t st = NvGet(kBlockName, &address, nullptr, size);
  *data = static_cast<uint8_t*>(address);
  return st;
}

uint16_t create(void*, uint32_t size, uint8_t** data) {
  void* address = nullptr;
  uint16_t st = NvAlloc(kBlockName, kRegMem, size, 0, &address);
  *data = static_cast<uint8_t*>(address);
  return st;
}

// NvOpenForWrite takes a use reference of its own; the saver holds one.
uint16_t resize(void*, uint32_t newSize, uint8_t** data, uint32_t* size) {
  void* address = nullptr;
  uint16_t st = NvOpenForWrite(kBlockName, kRegMem, newSize, &address);
  if (st == 0) {
    NvRelease(address);
    *data = static_cast<uint8_t*>(address);
    *size = newSize;
    return 0;
  }
  // Whatever happened, the saver must go on with the block as it is now.
  uint32_t current = 0;
  if (NvGet(kBlockName, &address, nullptr, &current) == 0) {
    NvRelease(address);
    *data = static_cast<uint8_t*>(address);
    *size = current;
  } else {
    *data = nullptr;
    *size = 0;
  }
  return st;
}

uint16_t release(void*, uint8_t* data) { return NvRelease(data); }
uint16_t remove(void*, uint8_t* data) { return NvFree(data); }
uint16_t flush(void*, uint8_t* data) { return NvFlushSync(data); }

// The memory figures of the type's device are not available here yet: a
// known memory type counts as having memory, with nothing known free.
void memoryInfo(void*, uint64_t* total, uint64_t* freeBytes) {
  *total = NvMemTypeIsValid(kRegMem) ? 1 : 0;
  *freeBytes = 0;
}

void trace(void*, const char* line) { debugLog("SysconfNv", 1, __LINE__, __FILE__, __func__, "%s", line); }

}  // namespace

extern "C" void koregNvStoreInstall(void) {
  const KORegNvStore table{nullptr, find, create, resize, release, remove, flush, memoryInfo, trace};
  KORegSetNvStore(&table);
}
