// Changing the size of an existing block.
#include <cstring>

#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock_int.h"

namespace {

bool resizeCopy(NvBlock* b, uint32_t newSize) {
  // A PV scope block's copy already spans the object's capacity; it only
  // needs a new one when the new size no longer fits in it.
  if (b->capacity != 0 && newSize <= b->allocated) return true;
  void* copy = NvMemAlloc(newSize);
  if (!copy) return false;
  uint32_t keep = newSize < b->size ? newSize : b->size;
  memcpy(copy, b->data, keep);
  memset(static_cast<char*>(copy) + keep, 0, newSize - keep);
  NvMemFree(b->data);
  b->data = copy;
  b->allocated = newSize;
  return true;
}

}  // namespace

extern "C" {

uint16_t NvOpenForWrite(const char* name, uint32_t memType, uint32_t newSize, void** data) {
  if (data) *data = nullptr;
  NvBlock* b = NvCreate(name, memType, 0, NV_OPEN);
  if (!b) return NV_E_NO_BLOCK;
  NvCsGuard cs(g_nv.cs);
  if (b->callerBuffer || !b->data) return NV_E_DEVICE_HANDLE;
  if (!b->direct && !resizeCopy(b, newSize)) return NV_E_DEVICE_HANDLE;
  b->size = newSize;
  nvSyncFlushObject(b);
  if (nvAcquireHandle(b) != 0) return NV_E_DEVICE_HANDLE;
  uint16_t status = nvControl(b, DMIOCTL_NV_SETDATALENGTH, &newSize, sizeof newSize, nullptr, 0);
  if (status == 0 && b->direct) {
    uint32_t address = 0;
    status = nvControl(b, NV_IOCTL_DATA_ADDRESS, nullptr, 0, &address, sizeof address);
    if (status == 0 && address != 0) b->data = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    nvSyncFlushObject(b);
  }
  nvReleaseHandle(b, false);
  if (data) *data = b->data;
  return status;
}

void NvSetBlockSize(NvBlock* b, uint32_t size) {
  if (!b) return;
  b->size = size;
  b->flushObject->size = size;
}

}  // extern "C"
