/*
 * Wraps registry access for one device key: opening it, reading texts and 32-bit numbers with type
 * checks, and starting the device from its stored values. dmDeviceStartFromKey reads driver name
 * and parameter text through dmReadText, passes them to DmDeviceInitByDriver and writes the
 * outcome back as "Status". The key handle belongs to the caller throughout; the functions that
 * take a key never close it.
 */
#include "dd_io/dm_devkey.h"

#include <string.h>

#include "kernel/er_write.h"
#include "kernel/rtk_memory.h"
#include "kernel/sysstate.h"

namespace {

// Longer texts are read whole and cut here, so that a long value reaches
// the driver shortened instead of missing.
void readLongText(KORegHandle key, const char* valueName, char* buffer, uint32_t size, uint32_t needed) {
  void* whole = nullptr;
  if (RtkAllocateMemory(needed, 0, &whole) != RTK_OK || whole == nullptr) return;
  KORegValueType type = KOREG_TYPE_NONE;
  uint32_t length = needed;
  if (KORegQueryValueEx(key, valueName, nullptr, &type, whole, &length) == KOREG_OK && type == KOREG_TYPE_STRING) {
    // The caller comes here only with needed > size, so these size - 1 bytes lie inside the
    // allocation.
    memcpy(buffer, whole, size - 1);
    buffer[size - 1] = '\0';
  }
  RtkFreeMemory(whole);
}

// The system state block marks the configured hardware as mapped for
// simulation; failed starts are then expected and not logged.
bool hardwareMappedForSimulation() {
  // Without an anchor or a state block the hardware counts as not simulated, so failed starts do
  // get logged.
  void** anchor = GetRpsAnchorAddress(0);
  if (anchor == nullptr || *anchor == nullptr) return false;
  return static_cast<const SysStateBlock*>(*anchor)->ethIf103 != 0;
}

}  // namespace

bool dmOpenDeviceKey(const char* deviceName, KORegHandle* key) {
  if (deviceName == nullptr || deviceName[0] == '\0') return false;
  KORegHandle devices = 0;
  if (KORegOpenKey(KOREG_ROOT, "DEVICES", &devices) != KOREG_OK) return false;
  KORegStatus status = KORegOpenKey(devices, deviceName, key);
  // The parent key is closed before the result is looked at, so success leaves just *key open and
  // failure leaves nothing of this function open.
  KORegCloseKey(devices);
  return status == KOREG_OK;
}

void dmReadText(KORegHandle key, const char* valueName, char* buffer, uint32_t size) {
  buffer[0] = '\0';
  KORegValueType type = KOREG_TYPE_NONE;
  uint32_t length = size;
  KORegStatus status = KORegQueryValueEx(key, valueName, nullptr, &type, buffer, &length);
  // Only a value larger than the buffer takes the second, allocating query; with size 128 a text
  // needing 200 bytes comes back as its first 127 characters.
  if (status == KOREG_E_BUFFER_SMALL && length > size) {
    readLongText(key, valueName, buffer, size, length);
    return;
  }
  if (status != KOREG_OK || type != KOREG_TYPE_STRING) {
    buffer[0] = '\0';
    return;
  }
  // Terminates even a stored text that fills the buffer without a final zero.
  buffer[size - 1] = '\0';
}

bool dmReadLong(KORegHandle key, const char* valueName, uint32_t* value) {
  KORegValueType type = KOREG_TYPE_NONE;
  uint32_t number = 0;
  uint32_t length = sizeof number;
  if (KORegQueryValueEx(key, valueName, nullptr, &type, &number, &length) != KOREG_OK) return false;
  // The type alone is not enough: a number stored with another length is refused too, and *value
  // then keeps what the caller put there.
  if (type != KOREG_TYPE_LONG || length != sizeof number) return false;
  *value = number;
  return true;
}

uint32_t dmReadStartMode(KORegHandle key) {
  uint32_t mode = 0;
  uint32_t type = 0;
  // The result is not checked because a failed read leaves mode at 0, which the condition below
  // passes over.
  dmReadLong(key, "StartMode", &mode);
  // An Ethernet device with StartMode 1 is rewritten to 4 and 4 is returned; a stored 0 stays 0,
  // and a stored 4 needs no second write.
  if (dmReadLong(key, "DDriverType", &type) && type == DM_TYPE_ETHERNET && mode != 0 && mode != 4) {
    uint32_t flags = 0;
    uint32_t current = 0;
    uint32_t length = sizeof current;
    // Read again just for the value's flags, so that the rewrite keeps them as they were.
    KORegQueryValueEx(key, "StartMode", &flags, nullptr, &current, &length);
    mode = 4;
    KORegSetValue(key, "StartMode", flags, KOREG_TYPE_LONG, &mode, sizeof mode);
  }
  return mode;
}

DmStatus dmDeviceStartFromKey(KORegHandle key, const char* deviceName, DmHandle* instance, bool* recorded) {
  char driverName[kDmNameSize];
  char parameters[kDmParamSize];
  dmReadText(key, "DDriverName", driverName, sizeof driverName);
  dmReadText(key, "DeviceParam", parameters, sizeof parameters);
  DmStatus status = DmDeviceInitByDriver(deviceName, driverName, parameters, instance);
  if (status != 0 && !hardwareMappedForSimulation()) ER_write_string(status, 0, 2, 0, deviceName);
  uint32_t result = status;
  // Flags 0: a start result must not outlive this run.
  KORegStatus written = KORegSetValue(key, "Status", 0, KOREG_TYPE_LONG, &result, sizeof result);
  // The write result is reported apart from the start status: a device can start while its
  // "Status" cannot be stored.
  if (recorded != nullptr) *recorded = written == KOREG_OK;
  return status;
}
