#pragma once
// The module store: one VlmEntry per module image, in one global list
// guarded by the critical section "$CSVlmList". An image lives in an NV
// block of its memory type (SYSROM 0, USERROM 2, USERRAM 3, TRSFMEM 244),
// in plain memory (65, optionally as a stored copy with a working copy) or
// in plain memory without NV storage (241, which every memory-type query
// reports as 0).
//
// Nothing enters the store unchecked: an image handed to VlmList_Insert or
// read from NV must pass MO_chk_image against the bytes really held and
// its checksums (MO_chk_checksum, no repair) before it is registered or
// made visible; a damaged one is refused with the image codes 3010-3014.
// Reads of an entry never pass its recorded size.
//
// Entries hold names of at most 32 characters: scope (20), "::", name
// (10); a long module name is cut to 10 characters. Names are shared
// strings of the partition "Vlm", so equal names have one address.
//
// Locking: list walks and list changes hold "$CSVlmList"; the other entry
// fields belong to the one subsystem that owns the entry at the time (the
// writer of a new module, or the installer). The user list of an entry has
// its own critical section.
#include <stdbool.h>
#include <stdint.h>

#include "kernel/base/kolist.h"
#include "kernel/rtk_time.h"
#include "nvmem/nvblock/nvblock.h"

enum {
  VLM_MEM_SYSROM = 0,
  VLM_MEM_USERROM = 2,
  VLM_MEM_USERRAM = 3,
  VLM_MEM_DRAM = 65,
  VLM_MEM_PLAIN = 241,  // no NV storage; reported as 0
  VLM_MEM_TRSFMEM = 244,
};

// Kinds of VlmListNextEx.
enum { VLM_NEXT_ANY = 0, VLM_NEXT_BY_NAME = 1, VLM_NEXT_BY_MEMTYPE = 2 };

// Prefix kind of VlmLoadFromNv that takes every module file name.
enum { VLM_PREFIX_ALL = 4 };

enum {
  VLM_E_FAILED = 1,
  VLM_E_NO_MEMORY = 25061,
  VLM_E_NV_MEMORY = 27054,
  VLM_E_NV_CREATE = 27055,
};

#define VLM_NAME_BYTES 33u

typedef struct MoHandle MoHandle;
typedef struct VlmUserList VlmUserList;

typedef struct VlmCachedHeader {
  uint8_t type;
  uint8_t valid;
  uint8_t version;
  uint8_t revision;
  uint8_t mtime[5];  // packed date and time of section 0 bytes 7-11
} VlmCachedHeader;

typedef struct VlmEntry {
  kolistNode node;
  uint8_t committed;
  const char* name;       // shared string of "Vlm", null until read
  uint8_t* image;         // null while an NV image is not in memory
  uint8_t* storedCopy;    // type 65 from VlmLoadImage only
  uint32_t memType;
  uint32_t seqNo;         // running number of a generated file name, else 0
  uint32_t size;
  VlmCachedHeader header;
  uint8_t changed;
  NvBlock* nvBlock;       // null for plain memory
  MoHandle* moHandle;  // null while not installed
  VlmUserList* users;     // null while empty
  uint16_t index;
} VlmEntry;

#ifdef __cplusplus
extern "C" {
#endif

// List.
bool VlmListCreate(void);
void VlmListLock(void);
void VlmListUnlock(void);
// Null when the arguments are unusable, the image (when given) fails its
// checks or no memory is left. A name without "::" is stored as "::name".
VlmEntry* VlmList_Insert(NvBlock* nvBlock, void* image, uint32_t memType, uint32_t size, const char* name,
                         uint32_t seqNo);
VlmEntry* VlmListInsertUncommitted(NvBlock* nvBlock, void* image, uint32_t memType, uint32_t size,
                                   const char* name, uint32_t seqNo);
bool VlmListRemove(VlmEntry* entry);
VlmEntry* VlmListNextEx(VlmEntry* entry, uint32_t kind, uintptr_t value, bool includeUncommitted);
VlmEntry* VlmListNext(VlmEntry* entry, uint32_t kind, uintptr_t value);
VlmEntry* VlmListFindByName(const char* fqName);
VlmEntry* VlmListFindByImage(const void* image);
VlmEntry* VlmListFindByImageEx(const void* image, bool includeUncommitted);
VlmEntry* VlmFindTwin(VlmEntry* entry);
// Number of entries, committed or not (for inspection).
uint32_t VlmListCount(void);

// Accessors. Getters of the cached header read it on first demand.
const char* VlmEntryGetName(VlmEntry* entry);
void* VlmEntryGetImage(VlmEntry* entry);
uint32_t VlmEntryGetSize(VlmEntry* entry);
uint32_t VlmEntryGetMemType(VlmEntry* entry);
NvBlock* VlmEntryGetNvObject(VlmEntry* entry);
MoHandle* VlmEntryGetInstance(VlmEntry* entry);
uint32_t VlmEntryGetSeqNo(VlmEntry* entry);
uint16_t VlmEntryGetIndex(VlmEntry* entry);
uint8_t VlmEntryGetType(VlmEntry* entry);
uint8_t VlmEntryGetVersion(VlmEntry* entry);
uint8_t VlmEntryGetRevision(VlmEntry* entry);
bool VlmEntryGetMTime(VlmEntry* entry, RtkRtcTime* time);
uint8_t VlmEntryGetDepSection(VlmEntry* entry);
void VlmEntryInvalidateHeader(VlmEntry* entry);
// Sections 0, 4 and 6 of a module of type 17 or 22 in memory, else null.
void* VlmEntryGetInitInfo(VlmEntry* entry, void* addresses[3]);
bool VlmEntryIsInstallable(VlmEntry* entry);
bool VlmEntryIsRealModule(VlmEntry* entry);
bool VlmEntryTestFlags30(VlmEntry* entry);

// Sections: absolute offset of `offset` inside the section, or -1.
int32_t VlmGetSectionOffset(VlmEntry* entry, uint32_t section, uint32_t offset, uint32_t* length);
int32_t VlmGetSectionInfo(VlmEntry* entry, uint32_t section, uint32_t offset);

// Reading and writing; bytes done or -1.
int32_t VlmReadImage(VlmEntry* entry, void* buffer, uint32_t offset, uint32_t length);
// mode 0 as VlmReadImage, 1 memory only, 2 stored data only.
int32_t VlmReadSection(VlmEntry* entry, void* buffer, uint32_t offset, uint32_t length, uint32_t mode);
int32_t VlmWriteImage(VlmEntry* entry, const void* source, uint32_t offset, uint32_t length);

// Module memory.
uint16_t VlmAllocModuleMemory(uint32_t memType, uint32_t size, void** address);
uint16_t VlmAllocEntry(uint32_t moduleType, uint32_t memType, uint32_t size, const char* fileName, void** address);
// Both refuse (image codes) an image that fails its checks; it stays
// uncommitted and nothing is written.
uint16_t VlmFlushModuleMemory(void* address);
uint16_t VlmFlushSyncModuleMemory(void* address);
uint16_t VlmFreeModuleMemory(void* address);
bool RemoveVlmModule(void* address);
uint16_t VlmClearNvMemory(uint32_t memType);
const char* VlmGetNvDevice(uint32_t memType);
uint32_t VlmGetNvMemType(const char* deviceName);
uint8_t MEM_gettyp(const void* image, uint8_t* memType, int32_t* value);

bool VlmEntryFree(VlmEntry* entry);
// Null when the image cannot be brought in or fails its checks.
void* VlmGetImageFromNv(VlmEntry* entry);
bool VlmReleaseImage(VlmEntry* entry);
// An NV transaction around several writes of one block; true without
// action for plain memory.
bool VlmBeginNvWrite(VlmEntry* entry);
bool VlmEndNvWrite(VlmEntry* entry);

// Users.
bool VlmEntryAddUser(VlmEntry* entry, void* user);
bool VlmEntryRemoveUser(VlmEntry* entry, void* user);
bool VlmEntryHasUsers(VlmEntry* entry);

// Start-up: registers the module blocks of a memory type whose file-name
// prefix kind is `prefixKind` (VLM_PREFIX_ALL: every one). 0 when every
// block was taken; a block with a wrong magic is removed from NV and
// skipped. 1 when a block could not be loaded or registered, or was
// refused as damaged (it is then left in NV untouched).
uint16_t VlmLoadFromNv(uint32_t memType, uint32_t prefixKind);
uint16_t VlmLoadFromNvAll(uint32_t memType);

#ifdef __cplusplus
}
#endif
