#pragma once
// The device manager's records and their lookup, for the device manager
// itself and for drivers of other subsystems that keep their own data with
// a device (the NV file driver keeps its object in the first word of its
// instance context).
//
// Records live in the handle pools of dm.h and are reached only through
// their handles; a record pointer stays valid while its handle is active.
// Iteration follows the records' places in their pools (a freed place is
// reused, so this is not the order of creation) and takes no lock: a record
// freed meanwhile is skipped.
#include <stdint.h>

#include "dd_io/dm.h"

typedef struct DmDriverRecord {
  DmHandle handle;
  uint32_t useCount;  // instance records of this driver
  const char* name;   // shared string of "devAdmin"
  uint32_t driverType;
  DmDriverFunctions functions;
} DmDriverRecord;

typedef struct DmInstanceRecord {
  DmHandle handle;
  DmContext context;  // from the driver's init
  uint32_t openCount; // open records of this instance
  const char* name;   // shared string of "devAdmin"
  DmDriverRecord* driver;
} DmInstanceRecord;

typedef struct DmOpenRecord {
  DmHandle handle;
  DmContext context;  // from the driver's open
  DmInstanceRecord* instance;
} DmOpenRecord;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(DmInstanceRecord) == 20, "i386 instance record layout");
extern "C" {
#endif

// The record of `handle` when its kind bits equal `kind` (DM_KIND_DRIVER,
// DM_KIND_DEVICE or DM_KIND_OPEN) and it is active; else null.
void* DmHandleGetRecord(DmHandle handle, uint32_t kind);

// First and next active record of each kind; null at the end or before
// DmInit.
DmDriverRecord* DmGetFirstDriver(void);
DmDriverRecord* DmGetNextDriver(const DmDriverRecord* record);
DmInstanceRecord* DmGetFirstInstance(void);
DmInstanceRecord* DmGetNextInstance(const DmInstanceRecord* record);
DmOpenRecord* DmGetFirstOpen(void);
DmOpenRecord* DmGetNextOpen(const DmOpenRecord* record);

#ifdef __cplusplus
}
#endif
