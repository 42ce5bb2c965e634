#include <string.h>

#include "dd_io/dm_devkey.h"

namespace {

// Whether the device of that name has been started in this run: its key
// holds a "Status", whatever the start answered.
bool hasStatus(KORegHandle key) {
  uint32_t status = 0;
  return dmReadLong(key, "Status", &status);
}

bool dependenceStarted(const char* dependence) {
  KORegHandle key = 0;
  if (!dmOpenDeviceKey(dependence, &key)) return false;
  bool started = hasStatus(key);
  KORegCloseKey(key);
  return started;
}

// The StartMode the device has in this pass: 0 once it has been started
// and while its dependence has not.
uint32_t effectiveStartMode(KORegHandle key) {
  uint32_t mode = dmReadStartMode(key);
  char dependence[kDmNameSize];
  dmReadText(key, "DeviceDependence", dependence, sizeof dependence);
  if (dependence[0] != '\0' && !dependenceStarted(dependence)) return 0;
  if (hasStatus(key)) return 0;
  return mode;
}

struct Pass {
  uint32_t wantedMode;
  bool cpuOnly;  // only devices of driver type 10
  bool startedOne;
};

int startIfDue(KORegHandle key, const char* deviceName, void* user) {
  auto* pass = static_cast<Pass*>(user);
  uint32_t type = 0;
  if (pass->cpuOnly && (!dmReadLong(key, "DDriverType", &type) || type != DM_TYPE_CPU_HW)) return 1;
  if (effectiveStartMode(key) == pass->wantedMode) {
    // Without a recorded "Status" the device would be due again in every
    // pass, and the passes would never end.
    bool recorded = false;
    dmDeviceStartFromKey(key, deviceName, nullptr, &recorded);
    pass->startedOne |= recorded;
  }
  return 1;
}

bool runPass(uint32_t wantedMode, bool cpuOnly) {
  Pass pass{wantedMode, cpuOnly, false};
  KORegIterateSubKeys(KOREG_ROOT, "DEVICES", '/', 0, startIfDue, &pass);
  return pass.startedOne;
}

}  // namespace

extern "C" DmStatus DmDeviceInit(const char* deviceName, const char* driverName, DmHandle* instance) {
  char storedDriver[kDmNameSize] = "";
  char parameters[kDmParamSize] = "";
  KORegHandle key = 0;
  if (dmOpenDeviceKey(deviceName, &key)) {
    dmReadText(key, "DeviceParam", parameters, sizeof parameters);
    if (driverName == nullptr) dmReadText(key, "DDriverName", storedDriver, sizeof storedDriver);
    KORegCloseKey(key);
  }
  return DmDeviceInitByDriver(deviceName, driverName != nullptr ? driverName : storedDriver, parameters, instance);
}

extern "C" DmStatus DmDeviceInitFromRegistry(const char* deviceName, DmHandle* instance) {
  KORegHandle key = 0;
  if (!dmOpenDeviceKey(deviceName, &key)) return 0;
  DmStatus status = 0;
  if (!hasStatus(key)) {
    uint32_t mode = dmReadStartMode(key);
    if (mode == 2 || mode == 3) status = dmDeviceStartFromKey(key, deviceName, instance, nullptr);
  }
  KORegCloseKey(key);
  return status;
}

extern "C" void DmCpuInstanceDevice(void) { runPass(1, true); }

extern "C" void DmAutoInstanceDevices(void) {
  // A device whose dependence started later in one pass starts in the next.
  while (runPass(1, false)) {
  }
}

extern "C" void DmEthInstanceDevices(void) { runPass(4, false); }
