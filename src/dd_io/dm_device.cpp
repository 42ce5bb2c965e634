/*
 * Creates, ends and shuts down device instances around calls into their driver. Creation reserves
 * a record under the lock, runs the driver's init unlocked, then locks again to activate the
 * record or give it back. Removal mirrors this: deactivate under the lock, run deinit unlocked,
 * release under the lock. The reservation keeps the name and the driver's use count taken while no
 * lock is held.
 */
#include "dd_io/dm.h"
#include "dd_io/dm_state.h"

namespace {

// Gives back a reserved or removed instance record: its name, its place
// and its reference on the driver. Under the lock.
void releaseInstance(DmInstanceRecord* record) {
  // Kept aside because the record's field is cleared and the record goes back to the pool before
  // the string is freed.
  const char* name = record->name;
  record->name = nullptr;
  // Has to come before the record is freed, since the driver is reached through it.
  record->driver->useCount--;
  doaFreeObject(dmState.instances, dmPoolHandle(record->handle));
  kostrpartFree(dmState.names, name);
}

}  // namespace

extern "C" DmStatus DmDeviceInitByDriver(const char* deviceName, const char* driverName, const char* parameters,
                                         DmHandle* instance) {
  if (deviceName == nullptr || deviceName[0] == '\0') return DM_E_DEVICE_NAME;
  DmInstanceRecord* record = nullptr;
  {
    DmLock lock;
    if (!lock.held()) return DM_E_DRIVER_UNKNOWN;
    // Reserved records count: the name stays taken while init runs unlocked.
    if (dmFindInstance(deviceName, false) != nullptr) return DM_E_DEVICE_EXISTS;
    DmDriverRecord* driver = dmFindDriver(driverName);
    if (driver == nullptr || !doaIsActive(dmState.drivers, dmPoolHandle(driver->handle))) return DM_E_DRIVER_UNKNOWN;
    if (driver->functions.init == nullptr) return DM_E_NO_ENTRY;
    doaHandle poolHandle = doaNewObject(dmState.instances);
    if (poolHandle == 0) return DM_E_NO_RECORD;
    const char* name = kostrpartAlloc(dmState.names, deviceName);
    if (name == nullptr) {
      // The record has neither name nor driver yet, so it is freed directly; releaseInstance would
      // need both.
      doaFreeObject(dmState.instances, poolHandle);
      return DM_E_NO_RECORD;
    }
    record = static_cast<DmInstanceRecord*>(doaGetObjectDataUnchecked(dmState.instances, poolHandle));
    *record = DmInstanceRecord{dmMakeHandle(DM_KIND_DEVICE, poolHandle), 0, 0, name, driver};
    // Counted before the lock is dropped, so the driver is marked in use while its init runs.
    driver->useCount++;
  }
  DmContext context = 0;
  DmStatus status = record->driver->functions.init(parameters, &context);
  {
    DmLock lock;
    if (status != 0) {
      // A failed init undoes the whole reservation, which makes the name free for another attempt.
      releaseInstance(record);
      return status;
    }
    record->context = context;
    doaActivateObject(dmState.instances, dmPoolHandle(record->handle));
  }
  if (instance != nullptr) *instance = record->handle;
  // Runs after activation and outside the lock, so observers learn of a device that is already
  // usable.
  dmNotifyObservers(deviceName);
  return 0;
}

extern "C" DmStatus DmDeviceDeInit(DmHandle instance) {
  DmInstanceRecord* record = nullptr;
  {
    DmLock lock;
    record = static_cast<DmInstanceRecord*>(DmHandleGetRecord(instance, DM_KIND_DEVICE));
    if (record == nullptr || !lock.held()) return DM_E_DEVICE_UNKNOWN;
    // Checked under the same lock as the deactivation below; a refused device stays active and
    // unchanged.
    if (record->openCount != 0) return DM_E_DEVICE_OPEN;
    // From here the device can neither be opened nor found by its handle,
    // while its name stays reserved until deinit has run.
    doaDeactivateObject(dmState.instances, dmPoolHandle(instance));
  }
  DmDeinitFn deinit = record->driver->functions.deinit;
  DmStatus status = deinit != nullptr ? deinit(record->context) : DmStatus{DM_E_NO_ENTRY};
  DmLock lock;
  // Released whatever deinit answered, even when the driver has no such entry: the device is gone
  // and the status only reports how its driver fared.
  releaseInstance(record);
  return status;
}

extern "C" DmStatus DmDeviceShutdown(DmHandle instance, uint32_t argument) {
  auto* record = static_cast<DmInstanceRecord*>(DmHandleGetRecord(instance, DM_KIND_DEVICE));
  if (record == nullptr) return DM_E_DEVICE_UNKNOWN;
  DmShutdownFn shutdown = record->driver->functions.shutdown;
  // The record, its name and the driver's use count all stay; only DmDeviceDeInit gives them back.
  return shutdown != nullptr ? shutdown(record->context, argument) : DmStatus{DM_E_NO_ENTRY};
}
