#pragma once
// NV memory blocks: named blocks of bytes that survive a restart. Each block
// has a memory type, whose name is also the name of the device-manager
// device that keeps the type's blocks (one data object per block). Users
// read and write the block's RAM copy directly; the flushes write the copy
// back through the device ("NvFlushHandler" for marked blocks, NvFlushSync
// at once, NvFlushAllPending at shutdown).
//
// Block names are at most 36 characters and may hold no white space, no
// double quote and no "/": the name is pasted into the parameter text
// "/DATA=<name>" of the device open. Other names are refused with 27055.
//
// Locks: "NvMemApiCS" (recursive) guards the block list, the device list
// and the use counts; it may be held while "NvMemApiOCCS" (device handles)
// or "NvMemApiRWCS" (position control plus read/write as one step) is
// taken. NvList, NvGetFirst, NvGetNext and NvReadByName take no lock:
// callers that walk hold NvLock/NvUnlock.
//
// NvFlushObject (64 bytes on i386), the flush modules' view of a block:
//   offset size meaning
//   0      4    memory type
//   4      1    in-RAM flag: 1 RAM copy owned by the block layer, 0 device memory
//   5      37   name, zero-terminated
//   44     4    data address (equal to the block's)
//   48     4    size (equal to the block's)
//   52     4    context slot 0 (power-fail flush), pointer to NvFlushContext
//   56     4    context slot 1 (synchronous flush), pointer to NvFlushContext
//   60     4    reserved, 0
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum {
  NV_E_DEVICE_HANDLE = 1,   // device handle not acquired; resize refused
  NV_E_UNKNOWN_DATA = 27051,
  NV_E_UNKNOWN_NAME = 27052,
  NV_E_NO_BLOCK = 27054,    // no such block, bytes not loaded, no record
  NV_E_CREATE = 27055,      // data object not opened or sized; name refused
  NV_E_LIST_END = 27056,
  NV_E_INIT = 27057,
  NV_E_FLUSH_WRITE = 27058,
  NV_E_MODULE_CHECKSUM = 27059,
  NV_E_SCRATCH = 27062,
  NV_E_STATE_2 = 27063,
  NV_E_STATE_4_BATTERY = 27064,
  NV_E_STATE_3 = 27065,
  NV_E_STATE_4 = 27066,
  NV_E_IN_USE = 27067,
};

// Memory type codes.
enum {
  NV_MEM_SYSROM = 0,
  NV_MEM_USERROM = 2,
  NV_MEM_USERRAM = 3,
  NV_MEM_PERMMEM = 240,
  NV_MEM_REMMEM = 242,
  NV_MEM_REGMEM = 243,
  NV_MEM_TRSFMEM = 244,
  NV_MEM_UNKNOWN = 255,
};

// NvAlloc modes; NvCreate also takes NV_LOAD.
enum { NV_CREATE = 0, NV_OPEN = 1, NV_LOAD = 255 };

// NvFlushAllPending kinds.
enum { NV_FLUSH_ALL = 0, NV_FLUSH_PENDING = 1, NV_FLUSH_SHUTDOWN = 2 };

#define NV_NAME_MAX 36u
#define NV_NAME_SIZE 37u

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NvBlock NvBlock;

typedef struct NvFlushContext {
  void (*function)(void* context);
  void* context;
} NvFlushContext;

typedef struct NvFlushObject {
  uint32_t memType;
  uint8_t inRam;
  char name[NV_NAME_SIZE];
  uint8_t pad42[2];
  void* data;
  uint32_t size;
  NvFlushContext* context[2];
  uint32_t reserved;
} NvFlushObject;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(NvFlushObject) == 64, "flush object is 64 bytes");
static_assert(sizeof(void*) != 4 || (offsetof(NvFlushObject, name) == 5 && offsetof(NvFlushObject, data) == 44 &&
                                     offsetof(NvFlushObject, size) == 48 && offsetof(NvFlushObject, context) == 52),
              "flush object layout");
#endif

// Start and stop. NvApiInit also starts "NvFlushHandler"; NvApiExit stops
// it (the shutdown then calls NvFlushAllPending(NV_FLUSH_SHUTDOWN)).
uint16_t NvApiInit(void);
void NvApiExit(void);

// Creating, finding, loading.
uint16_t NvAlloc(const char* name, uint32_t memType, uint32_t size, uint32_t mode, void** data);
NvBlock* NvCreate(const char* name, uint32_t memType, uint32_t size, uint32_t mode);
void* NvReadBlockFromDevice(NvBlock* block);
uint16_t NvGet(const char* name, void** data, uint32_t* memType, uint32_t* size);
uint16_t NvReadByName(const char* name, void* buffer);
uint16_t NvLoadMemory(uint32_t memType);
uint16_t NvClearMemory(uint32_t memType);

// Reading and writing; counts or -1.
int32_t NvRead(NvBlock* block, void* destination, uint32_t offset, uint32_t length, uint32_t fromDevice);
int32_t NvWrite(NvBlock* block, const void* source, uint32_t offset, uint32_t length);
// Transaction bracket around several device writes of one block.
bool NvBlockDelete(NvBlock* block);
bool NvDeviceDeleteData(NvBlock* block);

// Releasing and removing.
uint16_t NvRelease(void* data);
uint16_t NvReleaseByName(const char* name);
uint16_t NvDetachData(NvBlock* block);
uint16_t NvBlockClose(NvBlock* block);
uint16_t NvRemove(NvBlock* block);
uint16_t NvRemoveByName(const char* name);
uint16_t NvFree(void* data);
bool NvClearMemType(uint32_t memType);
void NvCloseAllDevices(void);

// Resizing.
uint16_t NvOpenForWrite(const char* name, uint32_t memType, uint32_t newSize, void** data);
void NvSetBlockSize(NvBlock* block, uint32_t size);

// Walking and naming.
void NvLock(void);
void NvUnlock(void);
NvBlock* NvGetFirst(void);
NvBlock* NvGetNext(NvBlock* block);
void NvGetName(NvBlock* block, char* buffer, uint32_t length);
uint32_t NvGetMemoryType(NvBlock* block);
// `name` holds NV_NAME_SIZE bytes; any output may be null.
uint16_t NvList(void* previousData, char* name, void** data, uint32_t* memType, uint32_t* size);
const char* NvMemTypeName(uint32_t memType);
uint32_t NvMemTypeFromName(const char* name);
uint32_t NvGetDeviceStatus(uint32_t memType);
uint8_t NvMemTypeIsValid(uint32_t memType);
void* NvMemAlloc(uint32_t size);
void NvMemFree(void* address);

// Flushing.
uint16_t NvFlushSync(void* data);
uint16_t NvFlushAsync(void* data);
uint16_t NvFlushAllPending(uint32_t kind);

// Flush callbacks: the handler calls callback(userData, segments) with room
// for three segments and writes the n (0-3) that it fills inside one device
// transaction, then calls callback(userData, NULL). A negative answer to
// either call unregisters the callback.
typedef struct NvFlushSegment {
  uint32_t base;          // address of the buffer
  uint32_t bufferOffset;
  uint32_t objectOffset;  // offset in the data object
  uint32_t length;
} NvFlushSegment;
typedef int32_t (*NvFlushCallbackFn)(void* userData, NvFlushSegment* segments);
bool NvAddFlushCallback(void* owner, void* data, NvFlushCallbackFn callback, void* userData);
void NvIterateBlocks(void* data);
// Called as function(argument), in registration order, when
// "NvFlushHandler" ends.
bool NvRegisterMemTypeDevice(void (*function)(void* argument), void* argument);

// Notifications with the block's NvFlushObject: attached after a block got
// bytes in RAM, detached before they go away. The observer record, or null.
typedef void (*NvNotifyFn)(void* argument, NvFlushObject* object);
void* NvNotifySubscribeAttach(NvNotifyFn function, void* argument);
void* NvNotifySubscribeDetach(NvNotifyFn function, void* argument);

// What the block layer asks of higher layers, installed by them when they
// come up (the block layer sits below the PV memory and the module store).
// Any entry may be null: no name is then a PV scope name, module images
// are copied without a lock and their checksum is not verified.
typedef struct NvBlockHooks {
  bool (*isScopeName)(const char* name);
  void (*lockImages)(void);
  void (*unlockImages)(void);
  // True when the module image at `image` carries a correct checksum.
  bool (*imageChecksumOk)(void* image);
} NvBlockHooks;
// The table is copied; null removes all hooks.
void NvSetBlockHooks(const NvBlockHooks* hooks);

#ifdef __cplusplus
}
#endif
