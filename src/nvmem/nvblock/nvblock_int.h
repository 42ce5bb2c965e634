#pragma once
// The block layer's records and global state, shared by its files only.
#include <atomic>
#include <cstdint>

#include "dd_io/dm.h"
#include "kernel/base/kolist.h"
#include "kernel/base/koobs.h"
#include "kernel/rtk_object.h"
#include "nvmem/nvblock/nvblock.h"

struct NvFlushCallbackRecord;

struct NvBlock {
  kolistNode links;  // first: the block list's node is the record
  char name[NV_NAME_SIZE];
  DmHandle handle;
  uint32_t position;  // where the device continues; a position control only when it differs
  uint32_t memType;
  uint32_t size;
  void* data;
  uint8_t callerBuffer;
  uint32_t useCount;
  uint32_t openCount;
  uint8_t direct;
  std::atomic<uint8_t> pending;  // set without a lock by NvFlushAsync
  uint64_t capacity;
  // Length of the RAM copy the block layer allocated; at least size.
  uint32_t allocated;
  NvFlushCallbackRecord* callback;
  NvFlushObject* flushObject;
  kolistNode cacheLinks;  // in the open-device cache while inCache
  bool inCache;
};

struct NvDeviceRecord {
  kolistNode links;
  const char* name;
  uint32_t memType;
  uint8_t valid;
};

struct NvState {
  kolistHead blocks;
  uint32_t blockCount;
  kolistHead devices;
  kolistHead cache;  // oldest first
  uint32_t cacheCount;
  RtkIdent cs;
  RtkIdent rwcs;
  RtkIdent occs;
  koobsObservable* attached;
  koobsObservable* detached;
  bool userRomCleared;
  bool ready;
  NvBlockHooks hooks;
};

extern NvState g_nv;

// Recursive hold of one kernel critical section for a scope.
class NvCsGuard {
 public:
  explicit NvCsGuard(RtkIdent cs);
  ~NvCsGuard();
  NvCsGuard(const NvCsGuard&) = delete;
  NvCsGuard& operator=(const NvCsGuard&) = delete;

 private:
  RtkIdent cs_;
};

inline NvBlock* nvBlockOfNode(kolistNode* node) { return reinterpret_cast<NvBlock*>(node); }

// The caller holds "NvMemApiCS" for these lookups.
NvBlock* nvFindByName(const char* name);
NvBlock* nvFindByData(const void* data);
void nvAppendBlock(NvBlock* block);
void nvUnlinkBlock(NvBlock* block);

// A record (with its flush object) for name and type, in no list; null
// when memory is short.
NvBlock* nvNewRecord(const char* name, uint32_t memType, uint32_t size);
void nvFreeRecord(NvBlock* block);
// Keeps the flush object's view equal to the block.
void nvSyncFlushObject(NvBlock* block);

bool nvNameIsValid(const char* name);
bool nvInDiagnosis(void);
bool nvEndsWith(const char* text, const char* suffix);
bool nvIsScopeName(const char* name);

// Device handle of a block (under "NvMemApiOCCS").
uint16_t nvAcquireHandle(NvBlock* block);
void nvReleaseHandle(NvBlock* block, bool closeHint);
// Closes the handle whoever holds it; for a block leaving RAM.
void nvCloseHandle(NvBlock* block);
// Reads or writes the data object at offset; 0 with *count, a device status, or 1.
uint16_t nvDeviceRead(NvBlock* block, void* buffer, uint32_t offset, uint32_t length, uint32_t* count);
uint16_t nvDeviceWrite(NvBlock* block, const void* buffer, uint32_t offset, uint32_t length, uint32_t* count);
uint16_t nvControl(NvBlock* block, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength);

// One control on the memory type's device opened at device level; the
// control's status, or that of opening.
uint16_t nvDeviceControl(uint32_t memType, uint32_t code, const void* in, uint32_t inLength, void* out,
                         uint32_t outLength);
// Opens the data object of name on the type's device ("/DATA=name", with
// " /MODE=C" when create).
uint16_t nvOpenObject(const char* name, uint32_t memType, bool create, DmHandle* handle);

void nvNotifyAttached(NvBlock* block);
void nvNotifyDetached(NvBlock* block);
// Frees the RAM copy unless it is not the block layer's to free.
void nvDropRamCopy(NvBlock* block);

// Flush-handler side, for NvApiInit/NvApiExit and the release path.
uint16_t nvFlushHandlerStart(void);
void nvFlushForgetBlock(NvBlock* block);

// Error entry of the system logbook (type 2) with a text.
void nvLogEntry(uint32_t error, const char* text);
