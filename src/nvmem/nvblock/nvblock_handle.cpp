// Device handles of blocks and the open-device cache: blocks without a RAM
// copy read and write through the device, so their handles stay open, but
// at most ten that nobody holds.
#include <cstdio>

#include "kernel/rtk_lock.h"
#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock_int.h"

namespace {

// Lends out the device handles of blocks and moves data through them. A caller brackets its work
// with nvAcquireHandle and nvReleaseHandle, which count the holders in openCount under occs;
// transfer does this for a single read or write and adds rwcs, so that checking the position and
// moving the data stay one step. When the last holder of a block without a RAM copy lets go, the
// handle normally stays open in the cache, and a later acquire takes it up without opening the
// object again.
constexpr uint32_t kCacheLimit = 10;
// After a failed read or write the driver's position is not known; no
// offset equals this, so the next transfer sends a position control.
constexpr uint32_t kPositionUnknown = 0xFFFFFFFFu;

NvBlock* blockOfCacheNode(kolistNode* node) {
  return reinterpret_cast<NvBlock*>(reinterpret_cast<char*>(node) - offsetof(NvBlock, cacheLinks));
}

void leaveCache(NvBlock* b) {
  if (!b->inCache) return;
  kolistDelete(&b->cacheLinks);
  b->inCache = false;
  --g_nv.cacheCount;
}

void closeNow(NvBlock* b) {
  leaveCache(b);
  if (b->handle) DmDeviceClose(b->handle);
  b->handle = 0;
  b->position = 0;
  b->openCount = 0;
}

void enterCache(NvBlock* b) {
  if (b->inCache) return;
  // Makes room before b is inserted, so b itself cannot be the one closed. The search starts at
  // the oldest entry and skips held handles: with ten entries that are all held nothing is closed
  // and the count goes to eleven.
  if (g_nv.cacheCount >= kCacheLimit) {
    for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.cache)); n; n = kolistNext(n)) {
      NvBlock* old = blockOfCacheNode(n);
      if (old->openCount == 0) {
        closeNow(old);
        break;
      }
    }
  }
  kolistInsertPrev(kolistEnd(&g_nv.cache), &b->cacheLinks);
  b->inCache = true;
  ++g_nv.cacheCount;
}

uint16_t transfer(NvBlock* b, bool write, void* buffer, uint32_t offset, uint32_t length, uint32_t* count) {
  *count = 0;
  if (nvAcquireHandle(b) != 0) return NV_E_DEVICE_HANDLE;
  uint16_t status = 0;
  {
    NvCsGuard rw(g_nv.rwcs);
    // Sixteen bytes written at offset 0 leave position at 16, so a following transfer at 16 goes
    // out without a position control.
    if (offset != b->position) {
      status = DmDeviceIoControl(b->handle, DMIOCTL_NV_SETDATAOFFSET, &offset, sizeof offset, nullptr, 0, nullptr);
      if (status == 0) b->position = offset;
    }
    if (status == 0) {
      status = write ? DmDeviceWrite(b->handle, buffer, length, count) : DmDeviceRead(b->handle, buffer, length, count);
      b->position = status == 0 ? b->position + *count : kPositionUnknown;
    }
  }
  nvReleaseHandle(b, false);
  return status;
}

}  // namespace

uint16_t nvOpenObject(const char* name, uint32_t memType, bool create, DmHandle* handle) {
  char parameter[NV_NAME_SIZE + 24];
  snprintf(parameter, sizeof parameter, create ? "/DATA=%s /MODE=C" : "/DATA=%s", name);
  return DmDeviceOpen(NvMemTypeName(memType), parameter, handle);
}

uint16_t nvDeviceControl(uint32_t memType, uint32_t code, const void* in, uint32_t inLength, void* out,
                         uint32_t outLength) {
  DmHandle device = 0;
  uint16_t status = DmDeviceOpen(NvMemTypeName(memType), nullptr, &device);
  if (status != 0) return status;
  status = DmDeviceIoControl(device, code, in, inLength, out, outLength, nullptr);
  DmDeviceClose(device);
  return status;
}

uint16_t nvAcquireHandle(NvBlock* b) {
  NvCsGuard oc(g_nv.occs);
  if (b->handle) {
    ++b->openCount;
    return 0;
  }
  // A handle that is already open was served above; here a new opening is refused once the user
  // ROM was cleared in diagnosis.
  if (nvInDiagnosis() && b->memType == NV_MEM_USERROM && !b->data && g_nv.userRomCleared) return NV_E_DEVICE_HANDLE;
  uint16_t status = nvOpenObject(b->name, b->memType, false, &b->handle);
  if (status != 0) {
    b->handle = 0;
    return status;
  }
  leaveCache(b);
  b->position = 0;
  b->openCount = 1;
  return 0;
}

void nvReleaseHandle(NvBlock* b, bool closeHint) {
  NvCsGuard oc(g_nv.occs);
  if (!b->handle) return;
  if (b->openCount > 0) --b->openCount;
  // With a RAM copy the last holder closes the handle, since further access goes to RAM. closeHint
  // does the same for a block without one.
  if (b->openCount > 0 || (!closeHint && !b->data))
    enterCache(b);
  else
    closeNow(b);
}

void nvCloseHandle(NvBlock* b) {
  NvCsGuard oc(g_nv.occs);
  closeNow(b);
}

uint16_t nvDeviceRead(NvBlock* b, void* buffer, uint32_t offset, uint32_t length, uint32_t* count) {
  return transfer(b, false, buffer, offset, length, count);
}

uint16_t nvDeviceWrite(NvBlock* b, const void* buffer, uint32_t offset, uint32_t length, uint32_t* count) {
  return transfer(b, true, const_cast<void*>(buffer), offset, length, count);
}

// Takes no lock and counts no holder: the caller must have the handle from nvAcquireHandle and
// release it afterwards.
uint16_t nvControl(NvBlock* b, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength) {
  return DmDeviceIoControl(b->handle, code, in, inLength, out, outLength, nullptr);
}
