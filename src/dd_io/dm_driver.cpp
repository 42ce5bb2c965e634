/*
 * Registers and deletes drivers in the driver pool, holding the DmLock while the pool is changed.
 * Installing reserves a pool object, takes a shared copy of the name, fills the record and
 * activates it last; deleting undoes this once no instance uses the driver.
 */
#include "dd_io/dm.h"
#include "dd_io/dm_state.h"

extern "C" DmStatus DmInstallDDriver(const char* driverName, uint32_t driverType, const DmDriverFunctions* functions,
                                     DmHandle* handle) {
  if (driverName == nullptr || driverName[0] == '\0') return DM_E_DRIVER_NAME;
  DmLock lock;
  if (!lock.held()) return DM_E_NO_RECORD;
  if (dmFindDriver(driverName) != nullptr) return DM_E_DRIVER_EXISTS;
  doaHandle poolHandle = doaNewObject(dmState.drivers);
  if (poolHandle == 0) return DM_E_NO_RECORD;
  const char* name = kostrpartAlloc(dmState.names, driverName);
  if (name == nullptr) {
    // The reserved object is handed back, so a failed name copy uses up no place in the pool.
    doaFreeObject(dmState.drivers, poolHandle);
    return DM_E_NO_RECORD;
  }
  auto* record = static_cast<DmDriverRecord*>(doaGetObjectDataUnchecked(dmState.drivers, poolHandle));
  *record = DmDriverRecord{};
  record->handle = dmMakeHandle(DM_KIND_DRIVER, poolHandle);
  record->name = name;
  record->driverType = driverType;
  // A driver without a table has no entries: every operation answers 26002.
  if (functions != nullptr) record->functions = *functions;
  // Handle lookups answer only active records, so the handle starts to work once name, type and
  // function table are in place.
  doaActivateObject(dmState.drivers, poolHandle);
  if (handle != nullptr) *handle = record->handle;
  return 0;
}

extern "C" DmStatus DmDeleteDDriver(DmHandle driver) {
  DmLock lock;
  auto* record = static_cast<DmDriverRecord*>(DmHandleGetRecord(driver, DM_KIND_DRIVER));
  if (record == nullptr || !lock.held()) return DM_E_DRIVER_UNKNOWN;
  // Instance records point straight at their driver record, so it must outlive them.
  if (record->useCount != 0) return DM_E_DRIVER_IN_USE;
  // The pointer is saved because the record may not be read after its object is freed, while the
  // string is still to be released.
  const char* name = record->name;
  record->name = nullptr;
  doaFreeObject(dmState.drivers, dmPoolHandle(driver));
  kostrpartFree(dmState.names, name);
  return 0;
}
