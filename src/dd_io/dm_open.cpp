/*
 * Opens and closes devices and passes read, write and ioctl calls on to the driver. An open handle
 * leads to its open record, from there to the instance and on to the driver's function table; the
 * driver receives the context its own open returned. The DmLock covers the bookkeeping but not the
 * calls into the driver. A missing driver entry is answered with DM_E_NO_ENTRY.
 */
#include "dd_io/dm.h"
#include "dd_io/dm_state.h"

namespace {

// Read, write and ioctl take no lock: the task classes call them every
// cycle, and a caller may not close the handle while it uses it.
inline DmOpenRecord* openRecord(DmHandle handle) {
  return static_cast<DmOpenRecord*>(DmHandleGetRecord(handle, DM_KIND_OPEN));
}

void releaseOpen(DmOpenRecord* record) {
  // The count is lowered first, as the instance is reached through the record that is freed next.
  // Both callers create a DmLock before coming here.
  record->instance->openCount--;
  doaFreeObject(dmState.opens, dmPoolHandle(record->handle));
}

}  // namespace

extern "C" DmStatus DmDeviceOpen(const char* deviceName, const void* openArgument, DmHandle* openHandle) {
  if (deviceName == nullptr || deviceName[0] == '\0') return DM_E_DEVICE_UNKNOWN;
  DmOpenRecord* record = nullptr;
  DmOpenFn open = nullptr;
  {
    // This block ends before the driver's open is called, so a slow open does not keep other users
    // of the lock waiting.
    DmLock lock;
    if (!lock.held()) return DM_E_DEVICE_UNKNOWN;
    DmInstanceRecord* instance = dmFindInstance(deviceName, true);
    if (instance == nullptr) return DM_E_DEVICE_UNKNOWN;
    open = instance->driver->functions.open;
    if (open == nullptr) return DM_E_NO_ENTRY;
    // The new object is only reserved: until it is activated below, no handle lookup finds it.
    doaHandle poolHandle = doaNewObject(dmState.opens);
    if (poolHandle == 0) return DM_E_NO_RECORD;
    record = static_cast<DmOpenRecord*>(doaGetObjectDataUnchecked(dmState.opens, poolHandle));
    *record = DmOpenRecord{dmMakeHandle(DM_KIND_OPEN, poolHandle), 0, instance};
    // Counted before the lock is released, so the instance shows an open in progress while the
    // driver works.
    instance->openCount++;
  }
  DmContext context = 0;
  DmStatus status = open(record->instance->context, openArgument, &context);
  DmLock lock;
  if (status != 0) {
    // A refused open takes back both the count and the reserved record; *openHandle is left
    // untouched.
    releaseOpen(record);
    return status;
  }
  // The context must be stored before activation, because read and write use it without a lock as
  // soon as the handle is valid.
  record->context = context;
  doaActivateObject(dmState.opens, dmPoolHandle(record->handle));
  if (openHandle != nullptr) *openHandle = record->handle;
  return 0;
}

extern "C" DmStatus DmDeviceClose(DmHandle openHandle) {
  DmOpenRecord* record = openRecord(openHandle);
  // Only one of two racing closes wins the deactivation.
  if (record == nullptr || doaDeactivateObject(dmState.opens, dmPoolHandle(openHandle)) == 0) return DM_E_OPEN_UNKNOWN;
  // Deactivation only ends the handle's validity; the record's contents stay readable until
  // releaseOpen frees the object.
  DmCloseFn close = record->instance->driver->functions.close;
  // A driver without a close entry gives DM_E_NO_ENTRY, yet the record is still released, so the
  // handle is gone whatever the status says.
  DmStatus status = close != nullptr ? close(record->context) : DmStatus{DM_E_NO_ENTRY};
  DmLock lock;
  releaseOpen(record);
  return status;
}

extern "C" DmStatus DmDeviceRead(DmHandle openHandle, void* buffer, uint32_t length, uint32_t* count) {
  DmOpenRecord* record = openRecord(openHandle);
  if (record == nullptr) return DM_E_OPEN_UNKNOWN;
  DmReadFn read = record->instance->driver->functions.read;
  // The driver's own status is returned unchanged, and buffer, length and count reach it
  // unchecked.
  return read != nullptr ? read(record->context, buffer, length, count) : DmStatus{DM_E_NO_ENTRY};
}

extern "C" DmStatus DmDeviceWrite(DmHandle openHandle, const void* buffer, uint32_t length, uint32_t* count) {
  DmOpenRecord* record = openRecord(openHandle);
  if (record == nullptr) return DM_E_OPEN_UNKNOWN;
  DmWriteFn write = record->instance->driver->functions.write;
  return write != nullptr ? write(record->context, buffer, length, count) : DmStatus{DM_E_NO_ENTRY};
}

extern "C" DmStatus DmDeviceIoControl(DmHandle openHandle, uint32_t code, const void* in, uint32_t inLength,
                                      void* out, uint32_t outLength, uint32_t* count) {
  DmOpenRecord* record = openRecord(openHandle);
  if (record == nullptr) return DM_E_OPEN_UNKNOWN;
  // The function is looked up on each call through the instance's driver record, which the
  // driver's useCount keeps from being deleted.
  DmIoctlFn ioctl = record->instance->driver->functions.ioctl;
  return ioctl != nullptr ? ioctl(record->context, code, in, inLength, out, outLength, count)
                          : DmStatus{DM_E_NO_ENTRY};
}
