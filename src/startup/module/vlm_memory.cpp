// Memory of module images: creating, committing, bringing into memory,
// letting go and freeing.
#include <stdio.h>
#include <string.h>

#include "kernel/rtk_memory.h"
#include "startup/module/mofi_names.h"
#include "startup/module/vlm_int.h"

namespace {

constexpr uint32_t kGeneratedType = 255;

// Passes true because the flush functions must find entries that VlmAllocEntry has inserted
// uncommitted.
VlmEntry* findAny(const void* image) { return VlmListFindByImageEx(image, true); }

// Creates the block, gets its data and inserts an uncommitted entry, in that order. A failure at
// either later step removes the new block again, so none is left without an entry, and the
// caller's address is set only on full success.
uint16_t allocNv(uint32_t moduleType, uint32_t memType, uint32_t size, const char* fileName, void** address) {
  char name[NV_NAME_SIZE];
  uint32_t seqNo = 0;
  if (fileName) {
    // snprintf answers the length the full name needs, so a result equal to the buffer size
    // already means a cut name, for which no block is made.
    if (snprintf(name, sizeof name, "%s" MOFI_EXTENSION, fileName) >= static_cast<int>(sizeof name))
      return VLM_E_NV_CREATE;
  } else if (!VlmMakeFileName(moduleType, name, sizeof name, &seqNo)) {
    return VLM_E_NV_CREATE;
  }
  NvBlock* block = NvCreate(name, memType, size, NV_CREATE);
  if (!block) return VLM_E_NV_CREATE;
  void* data = NvReadBlockFromDevice(block);
  if (!data) {
    NvRemove(block);
    return VLM_E_NV_MEMORY;
  }
  if (!VlmListInsertUncommitted(block, data, memType, size, nullptr, seqNo)) {
    NvRemove(block);
    return VLM_E_FAILED;
  }
  *address = data;
  return 0;
}

// The entry gets a null block and sequence number 0, since no NV storage is involved; the memory
// is cleared so that bytes not yet written read as zero.
uint16_t allocPlain(uint32_t memType, uint32_t size, void** address) {
  void* data = nullptr;
  if (RtkAllocateMemory(size, 0, &data) != 0 || !data) return VLM_E_NO_MEMORY;
  memset(data, 0, size);
  if (!VlmListInsertUncommitted(nullptr, data, memType, size, nullptr, 0)) {
    RtkFreeMemory(data);
    return VLM_E_FAILED;
  }
  *address = data;
  return 0;
}

// A written image becomes visible only when it is whole: the writer may
// have been cut short, and readers trust the recorded size.
uint16_t commit(VlmEntry* e) {
  const uint16_t status = vlmCheckImage(e->image, e->size);
  if (status != 0) return status;
  e->committed = 1;
  return 0;
}

}  // namespace

extern "C" {

uint16_t VlmAllocEntry(uint32_t moduleType, uint32_t memType, uint32_t size, const char* fileName, void** address) {
  if (!address || size == 0) return VLM_E_FAILED;
  *address = nullptr;
  if (vlmIsPlainType(memType)) return allocPlain(memType, size, address);
  return allocNv(moduleType, memType, size, fileName, address);
}

uint16_t VlmAllocModuleMemory(uint32_t memType, uint32_t size, void** address) {
  return VlmAllocEntry(kGeneratedType, memType, size, nullptr, address);
}

uint16_t VlmFlushModuleMemory(void* address) {
  VlmEntry* e = findAny(address);
  if (!e || !e->image) return VLM_E_FAILED;
  const uint16_t status = commit(e);
  // DRAM entries and entries without a block have nothing to write out, so for them the commit is
  // the whole flush and its 0 is returned.
  if (status != 0 || e->memType == VLM_MEM_DRAM || !e->nvBlock) return status;
  return NvFlushAsync(e->image);
}

uint16_t VlmFlushSyncModuleMemory(void* address) {
  VlmEntry* e = findAny(address);
  if (!e || !e->image) return VLM_E_FAILED;
  const uint16_t status = commit(e);
  if (status != 0 || e->memType == VLM_MEM_DRAM || !e->nvBlock) return status;
  return NvFlushSync(e->image);
}

uint16_t VlmFreeModuleMemory(void* address) {
  VlmEntry* e = VlmListFindByImage(address);
  if (!e) return VLM_E_FAILED;
  // Kept aside so that nothing reads the entry after VlmListRemove.
  const uint32_t memType = e->memType;
  if (!VlmListRemove(e)) return VLM_E_FAILED;
  if (memType == VLM_MEM_DRAM) {
    RtkFreeMemory(address);
    return 0;
  }
  return NvFree(address);
}

bool RemoveVlmModule(void* address) { return VlmFreeModuleMemory(address) == 0; }

uint16_t VlmClearNvMemory(uint32_t memType) { return NvClearMemType(memType) ? 0 : VLM_E_FAILED; }

const char* VlmGetNvDevice(uint32_t memType) { return NvMemTypeName(memType); }

uint32_t VlmGetNvMemType(const char* deviceName) { return deviceName ? NvMemTypeFromName(deviceName) : 255; }

// Every path returns 0, so the answer is in the outputs: 1 and 1 when no module image is found at
// the address, the entry's memory type and -1 when one is. Either output may be null.
uint8_t MEM_gettyp(const void* image, uint8_t* memType, int32_t* value) {
  if (memType) *memType = 1;
  if (value) *value = 1;
  if (!image) return 0;
  VlmEntry* e = VlmListFindByImage(image);
  if (!e || !e->image) return 0;
  uint8_t magic[2];
  // Asking for exactly two bytes also turns away an image smaller than that, and comparing single
  // bytes keeps the test independent of the host's byte order.
  if (VlmReadImage(e, magic, 0, 2) != 2 || magic[0] != 0x2B || magic[1] != 0x97) return 0;
  if (memType) *memType = static_cast<uint8_t>(VlmEntryGetMemType(e));
  if (value) *value = -1;
  return 0;
}

bool VlmEntryFree(VlmEntry* e) {
  if (!e || e->memType == VLM_MEM_PLAIN) return false;
  if (e->memType == VLM_MEM_DRAM) {
    // Both pointers may name the same memory, which must then be freed only once.
    if (e->image && e->image != e->storedCopy) RtkFreeMemory(e->image);
    if (e->storedCopy) RtkFreeMemory(e->storedCopy);
  } else if (e->nvBlock && NvRemove(e->nvBlock) != 0) {
    return false;
  }
  return VlmListRemove(e);
}

// An image already in memory is returned without a new check. Otherwise a DRAM entry gets a fresh
// copy of storedCopy, and an NV entry gets its block's data, which must pass vlmCheckImage before
// e->image is set.
void* VlmGetImageFromNv(VlmEntry* e) {
  if (!e) return nullptr;
  if (e->image) return e->image;
  if (e->memType == VLM_MEM_DRAM) {
    if (!e->storedCopy) return nullptr;
    void* copy = nullptr;
    if (RtkAllocateMemory(e->size, 0, &copy) != 0 || !copy) return nullptr;
    memcpy(copy, e->storedCopy, e->size);
    e->image = static_cast<uint8_t*>(copy);
    return copy;
  }
  if (!e->nvBlock) return nullptr;
  void* data = NvReadBlockFromDevice(e->nvBlock);
  if (!data) return nullptr;
  // The block may have been changed or cut on its device since start-up.
  if (vlmCheckImage(data, e->size) != 0) {
    NvDetachData(e->nvBlock);
    return nullptr;
  }
  e->image = static_cast<uint8_t*>(data);
  return data;
}

bool VlmReleaseImage(VlmEntry* e) {
  if (!e) return false;
  if (e->memType == VLM_MEM_DRAM) {
    // Without a stored copy the image is the only one, and VlmGetImageFromNv could not bring it
    // back.
    if (!e->image || !e->storedCopy) return false;
    RtkFreeMemory(e->image);
    e->image = nullptr;
    return true;
  }
  if (!e->nvBlock || NvDetachData(e->nvBlock) != 0) return false;
  e->image = nullptr;
  return true;
}

// With no entry or no block the answer is true, so a caller need not ask first where the image is
// held.
bool VlmBeginNvWrite(VlmEntry* e) { return !e || !e->nvBlock || NvBlockDelete(e->nvBlock); }

bool VlmEndNvWrite(VlmEntry* e) { return !e || !e->nvBlock || NvDeviceDeleteData(e->nvBlock); }

}  // extern "C"
