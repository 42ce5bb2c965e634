// Loading a memory type from its device at start, and the device-level
// requests of the start-up and the reboot.
#include <cstring>
#include <new>

#include "kernel/rtk_lock.h"
#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock_int.h"

namespace {

// Fills the block list from a memory type's device and keeps one record per type with the state
// the device reported. NvLoadMemory opens the device, records its state, then asks it for one
// object name after another; each valid name becomes either a bare record or a block made by
// NvCreate. The device records written there later answer NvMemTypeIsValid and tell
// NvCloseAllDevices which types to address.
enum : uint32_t { kStateGood = 0, kStateFailed = 2, kStateLost = 3, kStateBattery = 4 };

NvDeviceRecord* findDevice(uint32_t memType) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.devices)); n; n = kolistNext(n)) {
    auto* d = reinterpret_cast<NvDeviceRecord*>(n);
    if (d->memType == memType) return d;
  }
  return nullptr;
}

void reportState(uint32_t state, const char* typeName) {
  // Entry 27064 needs the device's memory in a battery-backed SRAM region;
  // no SRAM regions are recorded for these devices, so state 4 is 27066.
  if (state == kStateFailed) nvLogEntry(NV_E_STATE_2, typeName);
  if (state == kStateLost) nvLogEntry(NV_E_STATE_3, typeName);
  if (state == kStateBattery) nvLogEntry(NV_E_STATE_4, typeName);
}

uint16_t recordDevice(DmHandle device, uint32_t memType) {
  uint32_t state = 0;
  // A device that cannot answer the state query counts as good, so the type stays valid.
  if (DmDeviceIoControl(device, NV_IOCTL_DEVICE_STATE, nullptr, 0, &state, sizeof state, nullptr) != 0) state = 0;
  reportState(state, NvMemTypeName(memType));
  NvCsGuard cs(g_nv.cs);
  // Loading a type again updates its record instead of adding a second one.
  NvDeviceRecord* d = findDevice(memType);
  if (!d) {
    d = new (std::nothrow) NvDeviceRecord{};
    if (!d) return NV_E_NO_BLOCK;
    kolistNodeInit(&d->links);
    d->name = NvMemTypeName(memType);
    d->memType = memType;
    kolistInsertPrev(kolistEnd(&g_nv.devices), &d->links);
  }
  // Any state but 0 marks the type invalid, even one such as 1 for which reportState writes no
  // entry.
  d->valid = state == kStateGood ? 1 : 0;
  return 0;
}

// A module image stays on the device until the module store asks for it.
uint16_t recordModule(const char* name, uint32_t memType) {
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvNewRecord(name, memType, 0);
  if (!b) return NV_E_NO_BLOCK;
  nvAppendBlock(b);
  return 0;
}

uint16_t loadObject(const char* name, uint32_t memType) {
  DmHandle object = 0;
  uint16_t status = nvOpenObject(name, memType, false, &object);
  if (status != 0) return status;
  uint32_t length = 0;
  status = DmDeviceIoControl(object, DMIOCTL_NV_GETDATALENGTH, nullptr, 0, &length, sizeof length, nullptr);
  // This handle served the length query only; it is closed before the block is created, and
  // reading the content goes through the block's own handle.
  DmDeviceClose(object);
  if (status != 0) return status;
  NvBlock* b = NvCreate(name, memType, length, NV_LOAD);
  if (!b) return NV_E_NO_BLOCK;
  bool pvMemory = nvEndsWith(name, ".pv") || nvEndsWith(name, ".pv_");
  // Names ending in .pv or .pv_ get their block but no content here, unless the hook knows them as
  // scope names. A failed read does not stop the loading: the block stays and 0 is returned.
  if (!pvMemory || nvIsScopeName(name)) NvReadBlockFromDevice(b);
  return 0;
}

uint16_t loadOne(const char* name, uint32_t memType) {
  if (!nvNameIsValid(name)) {
    // Left on the device untouched: no record could be found again under
    // this name, and the other objects of the type still load.
    nvLogEntry(NV_E_CREATE, name);
    return 0;
  }
  if (nvEndsWith(name, ".vl")) return recordModule(name, memType);
  return loadObject(name, memType);
}

}  // namespace

extern "C" {

uint16_t NvLoadMemory(uint32_t memType) {
  if (!g_nv.ready) return NV_E_INIT;
  DmHandle device = 0;
  uint16_t status = DmDeviceOpen(NvMemTypeName(memType), nullptr, &device);
  if (status != 0) return status;
  status = recordDevice(device, memType);
  uint32_t code = DMIOCTL_NV_GETFIRSTDATA;
  // The first round asks for the first name and later ones for the next. The end of the names is a
  // normal finish with status 0; any other failure, also one from loadOne, ends the loop and is
  // returned.
  while (status == 0) {
    char name[NV_DEVICE_NAME_SIZE] = {};
    status = DmDeviceIoControl(device, code, nullptr, 0, name, sizeof name, nullptr);
    if (status == NV_DEV_NO_MORE_DATA) {
      status = 0;
      break;
    }
    if (status != 0) break;
    // The last byte is forced to zero because the name checks and comparisons need a terminated
    // string.
    name[NV_DEVICE_NAME_SIZE - 1] = 0;
    status = loadOne(name, memType);
    code = DMIOCTL_NV_GETNEXTDATA;
  }
  DmDeviceClose(device);
  return status;
}

uint16_t NvClearMemory(uint32_t memType) {
  DmHandle device = 0;
  uint16_t status = DmDeviceOpen(NvMemTypeName(memType), nullptr, &device);
  if (status != 0) return status;
  // The control's status is dropped; the caller gets that of closing the device.
  DmDeviceIoControl(device, NV_IOCTL_END_OF_LOADING, nullptr, 0, nullptr, 0, nullptr);
  return DmDeviceClose(device);
}

void NvCloseAllDevices(void) {
  if (!g_nv.ready) return;
  NvCsGuard cs(g_nv.cs);
  // Each status is ignored, so one failing device does not keep the others from getting the
  // control.
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.devices)); n; n = kolistNext(n))
    nvDeviceControl(reinterpret_cast<NvDeviceRecord*>(n)->memType, NV_IOCTL_CLOSE, nullptr, 0, nullptr, 0);
}

uint32_t NvGetDeviceStatus(uint32_t memType) {
  const char* name = NvMemTypeName(memType);
  if (!name) return DM_E_DEVICE_UNKNOWN;
  uint32_t status = DmGetDeviceStatus(name);
  return status == DM_E_DEVICE_UNKNOWN ? 0 : status;
}

uint8_t NvMemTypeIsValid(uint32_t memType) {
  if (!g_nv.ready) return 1;
  NvCsGuard cs(g_nv.cs);
  NvDeviceRecord* d = findDevice(memType);
  // A type that was never loaded has no record and counts as valid, as does every type before
  // NvApiInit.
  return d ? d->valid : 1;
}

}  // extern "C"
