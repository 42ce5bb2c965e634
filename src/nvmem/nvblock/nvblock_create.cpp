// Creating, opening and finding blocks, and giving a block its bytes.
#include <cstring>

#include "kernel/rtk_lock.h"
#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock_int.h"

namespace {

void deleteObject(const char* name, uint32_t memType) {
  nvDeviceControl(memType, DMIOCTL_NV_DELETEDATA, name, static_cast<uint32_t>(strlen(name) + 1), nullptr, 0);
}

NvBlock* openExisting(const char* name) {
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByName(name);
  if (!b) return nullptr;
  // In diagnosis, a USERROM block without bytes counts as absent once that memory was cleared, so
  // NvAlloc answers NV_E_NO_BLOCK although the record is still listed.
  if (nvInDiagnosis() && b->memType == NV_MEM_USERROM && !b->data && g_nv.userRomCleared) return nullptr;
  ++b->useCount;
  return b;
}

// Opens the data object, brings it to the wanted length and lists a record for it, all under the
// lock. The record is appended only after the object has its size, so a search never meets a
// half-made block.
NvBlock* createRecord(const char* name, uint32_t memType, uint32_t size, uint32_t mode) {
  NvCsGuard cs(g_nv.cs);
  DmHandle handle = 0;
  if (nvOpenObject(name, memType, true, &handle) != 0) {
    const char* typeName = NvMemTypeName(memType);
    nvLogEntry(NV_E_CREATE, typeName ? typeName : "");
    return nullptr;
  }
  uint32_t length = 0;
  uint16_t status = DmDeviceIoControl(handle, DMIOCTL_NV_GETDATALENGTH, nullptr, 0, &length, sizeof length, nullptr);
  if (status == 0 && length != size)
    status = DmDeviceIoControl(handle, DMIOCTL_NV_SETDATALENGTH, &size, sizeof size, nullptr, 0, nullptr);
  NvBlock* b = status == 0 ? nvNewRecord(name, memType, size) : nullptr;
  if (!b) {
    // The handle is closed first, then the object is deleted by name, since without a record
    // nothing here would refer to it.
    DmDeviceClose(handle);
    deleteObject(name, memType);
    return nullptr;
  }
  b->handle = handle;
  nvAppendBlock(b);
  // NV_CREATE hands the block to a user, with one use counted and the handle kept. NV_LOAD only
  // lists it: no use is added and the handle is given back.
  if (mode == NV_CREATE)
    ++b->useCount;
  else
    nvReleaseHandle(b, true);
  return b;
}

}  // namespace

extern "C" {

NvBlock* NvCreate(const char* name, uint32_t memType, uint32_t size, uint32_t mode) {
  if (!g_nv.ready || !name) return nullptr;
  if (mode == NV_OPEN) return openExisting(name);
  if (mode != NV_CREATE && mode != NV_LOAD) return nullptr;
  // The name goes into the open parameter "/DATA=<name>" and the record
  // holds 36 characters: a longer or unquotable name would be stored under
  // one name and looked up under another.
  if (!nvNameIsValid(name)) return nullptr;
  return createRecord(name, memType, size, mode);
}

// On success the caller holds the use reference that NvCreate counted, for a created and an opened
// block alike.
uint16_t NvAlloc(const char* name, uint32_t memType, uint32_t size, uint32_t mode, void** data) {
  if (data) *data = nullptr;
  if (mode != NV_CREATE && mode != NV_OPEN) return 0;
  NvBlock* b = NvCreate(name, memType, size, mode);
  if (!b) return mode == NV_CREATE ? NV_E_CREATE : NV_E_NO_BLOCK;
  // An opened block may already have its bytes; loading again would leak them.
  void* bytes = b->data ? b->data : NvReadBlockFromDevice(b);
  if (!bytes) return NV_E_NO_BLOCK;
  if (data) *data = bytes;
  return 0;
}

// Points the block at device memory when the driver reports an address, else at a RAM copy filled
// from the device. Null means that the handle, the memory or the read failed.
void* NvReadBlockFromDevice(NvBlock* b) {
  if (!b || !g_nv.ready) return nullptr;
  NvCsGuard cs(g_nv.cs);
  if (nvAcquireHandle(b) != 0) return nullptr;
  uint32_t address = 0;
  uint16_t status = nvControl(b, NV_IOCTL_DATA_ADDRESS, nullptr, 0, &address, sizeof address);
  // A driver without this control is no failure: both "not supported" answers go on to the RAM
  // copy, as does an address of 0.
  if (status != 0 && status != NV_DEV_NOT_SUPPORTED_59 && status != NV_DEV_NOT_SUPPORTED) {
    nvReleaseHandle(b, true);
    return nullptr;
  }
  if (status == 0 && address != 0) {
    b->direct = 1;
    b->data = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  } else {
    uint32_t length = b->size;
    uint64_t capacity = 0;
    // Such a block gets room for its full capacity: with size 100 and capacity 4096, 4096 bytes
    // are allocated and zeroed, 100 are read and the size stays 100.
    if (nvIsScopeName(b->name) &&
        nvControl(b, NV_IOCTL_CAPACITY, nullptr, 0, &capacity, sizeof capacity) == 0) {
      b->capacity = capacity;
      // The whole block is read into the copy, so it is never shorter.
      if (static_cast<uint32_t>(capacity) > length) length = static_cast<uint32_t>(capacity);
    }
    void* copy = NvMemAlloc(length);
    uint32_t count = 0;
    if (copy) memset(copy, 0, length);
    if (!copy || nvDeviceRead(b, copy, 0, b->size, &count) != 0) {
      NvMemFree(copy);
      nvReleaseHandle(b, true);
      return nullptr;
    }
    b->direct = 0;
    b->data = copy;
    b->allocated = length;
  }
  // Must come before the notification, because observers receive the flush object and take the
  // data address and size from it.
  nvSyncFlushObject(b);
  nvNotifyAttached(b);
  nvReleaseHandle(b, true);
  return b->data;
}

// Adds a use reference that NvRelease gives back. The answer is 0 even for a block whose bytes are
// not loaded; the data address is then null.
uint16_t NvGet(const char* name, void** data, uint32_t* memType, uint32_t* size) {
  if (!g_nv.ready) return NV_E_UNKNOWN_NAME;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByName(name);
  if (!b) return NV_E_UNKNOWN_NAME;
  ++b->useCount;
  if (data) *data = b->data;
  if (memType) *memType = b->memType;
  if (size) *size = b->size;
  return 0;
}

uint16_t NvReadByName(const char* name, void* buffer) {
  if (!buffer) return NV_E_NO_BLOCK;
  if (!g_nv.ready) return NV_E_UNKNOWN_NAME;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByName(name);
  if (!b) return NV_E_UNKNOWN_NAME;
  // The caller's buffer becomes the block's data, so it must hold b->size bytes and stay valid
  // while the block points to it. Unlike NvGet, this counts no use.
  b->data = buffer;
  b->callerBuffer = 1;
  b->direct = 0;
  nvSyncFlushObject(b);
  uint32_t count = 0;
  uint16_t status = nvDeviceRead(b, buffer, 0, b->size, &count);
  nvNotifyAttached(b);
  return status;
}

}  // extern "C"
