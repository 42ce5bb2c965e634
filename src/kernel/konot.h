#pragma once
// Notification hooks: a producer fills a konotInfo with an event kind (1-22)
// and up to two values and hands it to konotSend; every hook added for that
// kind is called at once, on the producer's task, in the order the hooks
// were added.
//
// The hooks sit in one ring guarded by one kernel critical section, held
// while the callbacks run. It is recursive, so a callback may add hooks
// (one added for the kind being delivered is reached in the same delivery)
// or send further notifications; it must not remove a hook during a
// delivery. Long work in a callback holds up every producer.
// Cost: a hook is 20 bytes of kernel memory; adding and removing are
// constant work, a delivery walks every hook of every kind.
//
// konotInfo (32-bit host):
//   offset size meaning
//   0      4    kind
//   4      4    value1 (module handle, cyclic program, element name, logbook)
//   8      4    value2 (PV record, logbook data)
#include <stddef.h>
#include <stdint.h>

#include "kernel/rtk_status.h"

enum {
  KONOT_MODULE_INSTALL = 1,
  KONOT_MODULE_DEINSTALL = 2,
  KONOT_STARTUP_INITUP = 7,
  KONOT_STARTUP_RUN = 8,
  KONOT_STARTUP_DONE = 9,
  KONOT_MOOBJ_INSTALL = 11,
  KONOT_MOOBJ_DEINSTALL = 12,
  KONOT_MOOBJ_CHANGED = 13,
};

#define KONOT_KIND_MIN 1u
#define KONOT_KIND_MAX 22u

typedef struct konotInfo {
  uint32_t kind;
  uintptr_t value1;
  uintptr_t value2;
} konotInfo;

typedef void (*konotCallback)(konotInfo* info, void* userData);
typedef struct konotHook konotHook;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(konotInfo) == 12, "notification record layout");
static_assert(offsetof(konotInfo, value1) == 4 && offsetof(konotInfo, value2) == 4 + sizeof(uintptr_t),
              "notification record layout");
extern "C" {
#endif

// Creates the hook lock and empties the ring; the lock creation's status.
RtkStatus konotInit(void);
// The new hook, last of the ring; null before konotInit, for a kind outside
// 1-22, a null callback or no memory.
konotHook* konotHookAdd(uint32_t kind, konotCallback callback, void* userData);
// The status of freeing the hook; 0 before konotInit (nothing happens).
RtkStatus konotHookRemove(konotHook* hook);
// Calls every hook of the record's kind; 0 (also before konotInit).
int konotSend(konotInfo* info);

// Accessors: each checks the record's kind and answers 0 (null), or does
// nothing, for a kind the value does not belong to or a null record.
void konotInfoInit(konotInfo* info, uint32_t kind);
uint32_t konotInfoGetEventKind(const konotInfo* info);
// value1 of kinds 1-4 and 11-13.
void* konotInfoGetMoHandle(const konotInfo* info);
void konotInfoSetMoHandle(konotInfo* info, void* moHandle);
// value2 of kinds 3 and 4.
void* konotInfoGetMoData(const konotInfo* info);
void konotInfoSetMoData(konotInfo* info, void* moData);
// value1 of kinds 5 and 6.
void* konotInfoGetCypHandle(const konotInfo* info);
void konotInfoSetCypHandle(konotInfo* info, void* cypHandle);
// value1 of kinds 15, 16 and 22.
const char* konotInfoGetSysEFQName(const konotInfo* info);
void konotInfoSetSysEFQName(konotInfo* info, const char* name);
// value1 and value2 of kind 20.
uintptr_t konotInfoGetLogHandle(const konotInfo* info);
void konotInfoSetLogHandle(konotInfo* info, uintptr_t logHandle);
uintptr_t konotInfoGetLogData(const konotInfo* info);
void konotInfoSetLogData(konotInfo* info, uintptr_t logData);
// value1 and value2 of kind 18.
uintptr_t konotInfoGet18Value1(const konotInfo* info);
uintptr_t konotInfoGet18Value2(const konotInfo* info);
void konotInfoSet18Value1(konotInfo* info, uintptr_t value);
void konotInfoSet18Value2(konotInfo* info, uintptr_t value);

#ifdef __cplusplus
}
#endif
