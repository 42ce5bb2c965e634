/*
 * Removes a device instance and reads back a device's recorded start result. Removal closes the
 * instance's open handles, deletes "Status" from the device key and then deinitialises the
 * instance.
 */
#include "dd_io/dm_devkey.h"
#include "dd_io/dm_records.h"

extern "C" uint8_t DmDeviceRemove(DmHandle instance) {
  DmInstanceRecord* record = nullptr;
  for (DmInstanceRecord* r = DmGetFirstInstance(); r != nullptr; r = DmGetNextInstance(r)) {
    if (r->handle == instance) {
      record = r;
      break;
    }
  }
  if (record == nullptr) return 0;
  for (DmOpenRecord *o = DmGetFirstOpen(), *next = nullptr; o != nullptr; o = next) {
    // Fetched before the close, which frees the record that the step to the next one starts from.
    next = DmGetNextOpen(o);
    if (o->instance == record) DmDeviceClose(o->handle);
  }
  bool deleted = false;
  KORegHandle key = 0;
  if (dmOpenDeviceKey(record->name, &key)) {
    deleted = KORegDeleteValue(key, "Status") == KOREG_OK;
    KORegCloseKey(key);
  }
  // Runs even when "Status" could not be deleted; the answer is 1 only if both steps succeeded.
  bool deinitialised = DmDeviceDeInit(instance) == 0;
  return deleted && deinitialised;
}

extern "C" uint32_t DmGetDeviceStatus(const char* deviceName) {
  KORegHandle key = 0;
  uint32_t status = DM_E_DEVICE_UNKNOWN;
  if (dmOpenDeviceKey(deviceName, &key)) {
    if (!dmReadLong(key, "Status", &status)) status = DM_E_DEVICE_UNKNOWN;
    KORegCloseKey(key);
  }
  return status;
}
