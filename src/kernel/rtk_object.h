#pragma once
// Kernel objects and identifiers.
//
// Every kernel object (task, semaphore, critical section, timer, FIFO, ...)
// is a record in one process-wide handle pool, named to its users by a
// 32-bit RtkIdent (the pool handle). Each record starts with RtkObjectHeader.
//
// Creation pattern, so that a half-built object is never visible:
//   1. check arguments; 2. RtkBeginCreate (name check + RtkAllocObject under
//   the creation lock); 3. RtkSetObjectName, host resources; 4. RtkPublishObject.
// Deletion: RtkUnpublishObject, release host resources, RtkFreeObject.
// Every operation on an object starts with RtkLookupObject(ident, type).
//
// RtkObjectHeader layout (32-bit host):
//   offset size meaning
//   0      4    type (RtkObjectType)
//   4      33   name, up to 32 characters, zero-terminated
//   37     3    padding
#include <stdint.h>

#include "kernel/rtk_status.h"

typedef uint32_t RtkIdent;

typedef enum RtkObjectType {
  RTK_OBJ_INVALID = 0,
  RTK_OBJ_TASK = 1,
  RTK_OBJ_SEMAPHORE = 2,
  RTK_OBJ_CRITICAL_SECTION = 3,
  RTK_OBJ_TIMER = 4,
  RTK_OBJ_INTERRUPT = 5,
  RTK_OBJ_EXCEPTION = 6,
  RTK_OBJ_PLAINFIFO = 7,
  RTK_OBJ_FIFO = 8,
  RTK_OBJ_MEMORY = 9,
  RTK_OBJ_SHARED_MEMORY = 10,
  RTK_OBJ_DEBUGGER = 11,
  RTK_OBJ_LOG = 12,
  RTK_OBJ_RTC = 13,
  RTK_OBJ_MISC = 14,
  RTK_OBJ_TASKTIMER = 15,
  RTK_OBJ_TYPE_COUNT = 16
} RtkObjectType;

#define RTK_OBJECT_NAME_MAX 32

typedef struct RtkObjectHeader {
  uint32_t type;
  char name[RTK_OBJECT_NAME_MAX + 1];
} RtkObjectHeader;

#ifdef __cplusplus
static_assert(sizeof(RtkObjectHeader) == 40, "object header layout");
extern "C" {
#endif

int RtkKernelInit(void);
uint8_t RtkIsKernelUp(void);
RtkStatus RtkCreateObjectPool(void);
void RtkDestroyObjectPool(void);

// Name of an object type ("RTK_OBJ_TASK", ...), or null for an unknown type.
const char* RtkObjectTypeName(uint32_t type);
// Record size of an object type on this host (0: no objects of that type).
uint32_t RtkObjectRecordSize(uint32_t type);

RtkIdent RtkAllocObject(uint32_t type, void** record);
void RtkSetObjectName(void* record, const char* name);
void RtkPublishObject(RtkIdent ident);
void RtkUnpublishObject(RtkIdent ident);
void RtkFreeObject(RtkIdent ident);
void* RtkLookupObject(RtkIdent ident, uint32_t type, RtkStatus* status);
RtkIdent RtkFindObjectByName(const char* name);
RtkIdent RtkFindTaskByThreadId(uint32_t threadId);
RtkIdent RtkGetIdentOfRecord(const void* record);

RtkStatus RtkGetIdent(const char* name, RtkIdent* ident, uint32_t* type);
RtkStatus RtkGetObjectInfo(RtkIdent ident, uint32_t nameSize, uint32_t* type, char* nameBuffer);
RtkStatus RtkGetNextIdent(RtkIdent ident, RtkIdent* next);

// Steps 2 of the creation pattern in one call, serialised with every other
// creation so that two tasks cannot create the same name: answers
// RTK_E_NAME_IN_USE when `name` (non-empty) is taken, RTK_E_NO_RESOURCE
// when no record is free, else allocates the record, names it and stores
// the identifier in *ident at once.
RtkStatus RtkBeginCreate(uint32_t type, const char* name, RtkIdent* ident, void** record);

#ifdef __cplusplus
}
#endif
