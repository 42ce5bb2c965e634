#pragma once
// Module handles: one MoHandle per installed module, an element of the
// handle pool made by moInit. Every function first checks that the handle
// still is a live element of that pool, so a stale handle (removed, freed,
// or never a handle) answers the error value of the function and is never
// dereferenced. An element freed and handed out again belongs to its new
// module: old holders then reach that module, never freed memory.
//
// Users that keep a module across calls hold a use reference (moAttach,
// moDetach). Use counts and the removing mark change only under the global
// interrupt lock; moRemove sets the mark and waits in 1 ms steps until the
// count is 0, so a task holding a reference must not remove the same
// module. The name tree is guarded by "moCsNs".
#include <stdbool.h>
#include <stdint.h>

#include "kernel/base/kortree.h"
#include "kernel/rtk_time.h"
#include "startup/module/vlm.h"

typedef struct MoRetainSlot {
  uint8_t set;
  void* address;
} MoRetainSlot;

struct MoHandle {
  kortreeNode node;  // the handle is its own node of the name tree
  uint32_t objectHandle;
  uint32_t useCount;
  uint8_t bgCheck;
  uint8_t removing;
  VlmEntry* entry;
  MoRetainSlot retain[2];
};

// moMatchFilter bits.
enum { MO_FILTER_REAL = 0x01, MO_FILTER_NO_SCOPE = 0x02 };

#ifdef __cplusplus
extern "C" {
#endif

bool moInit(void);

// References.
bool moAttach(MoHandle* handle);
void moDetach(MoHandle* handle);
bool MO_Attach(MoHandle* handle);
void MO_Detach(MoHandle* handle);
bool moAttachAny(MoHandle* handle);
bool moIsAttached(MoHandle* handle);

// Life cycle.
MoHandle* moCreate(VlmEntry* entry);
void moActivate(MoHandle* handle);
bool moRemove(MoHandle* handle);
bool moFree(MoHandle* handle);
bool moIsBgCheck(MoHandle* handle);
bool moSetBgCheck(MoHandle* handle, uint8_t value);
uint32_t moGetObjectHandle(MoHandle* handle);
bool moSetObjectHandle(MoHandle* handle, uint32_t value);
uint32_t moGetObjectHandleUnchecked(MoHandle* handle);
bool moSetObjectHandleUnchecked(MoHandle* handle, uint32_t value);
bool moSetRetainSlot0(MoHandle* handle, void* address);
bool moSetRetainSlot1(MoHandle* handle, void* address);
void moClearRetainSlots(MoHandle* handle);
bool moHasRetainData(MoHandle* handle);
void* moTakeRetainSlot0(MoHandle* handle);
void* moTakeRetainSlot1(MoHandle* handle);

// Lookup and iteration.
MoHandle* moFindByName(const char* name);
MoHandle* moFindByNameFast(const char* name);
MoHandle* moGetFirst(void);
MoHandle* moGetNext(MoHandle* handle);
typedef bool (*MoForEachFn)(MoHandle* handle, void* user);
void moForEach(MoForEachFn function, void* user);
bool moMatchFilter(MoHandle* handle, uint32_t filter);
uint32_t moHandleToDataObjId(MoHandle* handle);
MoHandle* moDataObjIdToHandle(uint32_t identifier);
uint16_t moGetIndex(MoHandle* handle);
MoHandle* moGetByIndex(uint16_t index);

// Queries.
VlmEntry* moGetEntry(MoHandle* handle);
VlmEntry* moGetEntryUnchecked(MoHandle* handle);
void* moGetModulePtr(MoHandle* handle);
void* moGetModulePtrUnchecked(MoHandle* handle);
uint32_t moGetSize(MoHandle* handle);
uint8_t moGetType(MoHandle* handle);
uint8_t moGetVersion(MoHandle* handle);
uint8_t moGetRevision(MoHandle* handle);
uint32_t moGetMemType(MoHandle* handle);
bool moGetMTime(MoHandle* handle, RtkRtcTime* time);
char* moGetVersionText(MoHandle* handle, char* buffer, uint32_t length);
void* moGetInitInfo(MoHandle* handle, void* addresses[3]);
const char* moGetNameRef(MoHandle* handle);
const char* moGetNameRefUnchecked(MoHandle* handle);
char* moGetName(MoHandle* handle, char* buffer, uint32_t length);
char* moGetNameEx(MoHandle* handle, uint32_t kind, char* buffer, uint32_t length);
bool moIsChangeable(MoHandle* handle);
bool moTestFlags30(MoHandle* handle);
bool moHasUsers(MoHandle* handle);

// Module data.
int32_t moOffset(MoHandle* handle, uint32_t section, uint32_t offset, uint32_t* length);
int32_t moReadS(MoHandle* handle, void* buffer, uint32_t offset, uint32_t length);
int32_t moReadSEx(MoHandle* handle, void* buffer, uint32_t offset, uint32_t length, uint32_t mode);
int32_t moWriteS(MoHandle* handle, const void* data, uint32_t offset, uint32_t length);
bool moSetMTime(MoHandle* handle, const RtkRtcTime* time);
void* moLoadImage(MoHandle* handle);
bool moUnloadImage(MoHandle* handle);
bool moFlushAsync(MoHandle* handle);
bool moFlushSync(MoHandle* handle);

#ifdef __cplusplus
}
#endif
