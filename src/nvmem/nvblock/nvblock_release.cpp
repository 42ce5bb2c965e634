// Releasing uses, dropping RAM copies and removing blocks.
#include <cstring>

#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock_int.h"

namespace {

// Gives back uses of blocks and takes blocks apart. NvRelease and NvReleaseByName merely lower the
// use count and leave the block in the list, while closing and removing go through dropUse, which
// ends the block once no other use remains. The lock is recursive, so NvFree can hold it from the
// lookup through the removal.
uint16_t dropUse(NvBlock* b, bool removeObject) {
  NvCsGuard cs(g_nv.cs);
  uint32_t uses = b->useCount;
  if (b->useCount > 0) --b->useCount;
  // Of three uses one is taken off and the block stays; with one or none left it goes.
  if (uses > 1) return NV_E_IN_USE;
  // Observers are told first, while the flush object still shows the data address.
  if (b->data) nvNotifyDetached(b);
  // The block goes: a flush callback no longer keeps its RAM copy alive.
  nvFlushForgetBlock(b);
  nvDropRamCopy(b);
  // Whoever else still held the handle, the record is going away.
  nvCloseHandle(b);
  nvUnlinkBlock(b);
  uint16_t status = 0;
  // Needs the name from the record, so it comes before the record is freed. A failure changes the
  // status, but the block is gone from the list either way.
  if (removeObject &&
      nvDeviceControl(b->memType, DMIOCTL_NV_DELETEDATA, b->name, static_cast<uint32_t>(strlen(b->name) + 1),
                      nullptr, 0) != 0)
    status = NV_E_UNKNOWN_NAME;
  nvFreeRecord(b);
  return status;
}

}  // namespace

extern "C" {

uint16_t NvRelease(void* data) {
  if (!g_nv.ready) return NV_E_UNKNOWN_DATA;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByData(data);
  if (!b) return NV_E_UNKNOWN_DATA;
  if (b->useCount > 0) --b->useCount;
  return 0;
}

uint16_t NvReleaseByName(const char* name) {
  if (!g_nv.ready) return NV_E_UNKNOWN_DATA;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByName(name);
  if (!b) return NV_E_UNKNOWN_DATA;
  if (b->useCount > 0) --b->useCount;
  return 0;
}

uint16_t NvDetachData(NvBlock* b) {
  if (!b) return NV_E_UNKNOWN_DATA;
  NvCsGuard cs(g_nv.cs);
  if (b->useCount >= 2) return NV_E_IN_USE;
  if (b->data) nvNotifyDetached(b);
  nvDropRamCopy(b);
  return 0;
}

uint16_t NvBlockClose(NvBlock* b) {
  if (!b) return NV_E_UNKNOWN_DATA;
  return dropUse(b, false);
}

uint16_t NvRemove(NvBlock* b) {
  if (!b) return NV_E_UNKNOWN_DATA;
  return dropUse(b, true);
}

uint16_t NvRemoveByName(const char* name) {
  NvBlock* b = NvCreate(name, 0, 0, NV_OPEN);
  // When no block can be opened under the name there is nothing to remove, and that counts as
  // success.
  return b ? NvRemove(b) : 0;
}

uint16_t NvFree(void* data) {
  if (!g_nv.ready) return NV_E_UNKNOWN_DATA;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByData(data);
  if (!b) return NV_E_UNKNOWN_DATA;
  return NvRemove(b);
}

bool NvClearMemType(uint32_t memType) {
  if (!g_nv.ready) return false;
  if (nvInDiagnosis() && memType == NV_MEM_USERROM) g_nv.userRomCleared = true;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.blocks)); n; n = kolistNext(n)) {
    NvBlock* b = nvBlockOfNode(n);
    if (b->memType != memType) continue;
    if (b->data) nvNotifyDetached(b);
    // Cached handles that nobody holds are closed before the device is cleared.
    if (b->handle) nvReleaseHandle(b, true);
  }
  return nvDeviceControl(memType, DMIOCTL_NV_CLEAR, nullptr, 0, nullptr, 0) == 0;
}

}  // extern "C"
