#include "startup/roottask/boot_sim_defaults.h"

#include "configuration/koreg.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "dd_io/dm.h"
#include "hardware/devreg.h"

namespace {

constexpr uint32_t kStartModeFirst = 1;
// Started by their owner (the NV file storage), not by the device walk.
constexpr uint32_t kStartModeOwner = 2;
constexpr const char* kPrimaryPartition = "RPSHD";

struct Device {
  const char* name;
  const char* driver;
  uint32_t driverType;
  uint32_t startMode;
  const char* dependsOn;
};

// SYSROM and USERROM hold the module images and the logbooks of the flash
// memories; USERRAM and REMMEM are the boot's own entries of a later step.
constexpr Device kDevices[] = {
    {"CPUHW", DDNTHW_DRIVER_NAME, DM_TYPE_CPU_HW, kStartModeFirst, nullptr},
    {"RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO, kStartModeOwner, nullptr},
    {"RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO, kStartModeOwner, nullptr},
    {"SYSROM", "DdNvFile", DM_TYPE_NV, kStartModeOwner, kPrimaryPartition},
    {"USERROM", "DdNvFile", DM_TYPE_NV, kStartModeOwner, kPrimaryPartition},
};

// The system and the user logbook, with the logger's own defaults for
// their sizes and indexes.
constexpr const char* kLogbooks[] = {"KOLOGGER/KOLOGSYS", "KOLOGGER/KOLOGUSR"};

void ensureKey(const char* path) {
  KORegPathHandle keys = nullptr;
  if (KORegCreatePath(KOREG_ROOT, path, '/', 0, nullptr, &keys) == KOREG_OK) KORegClosePath(keys);
}

bool keyExists(const char* name) {
  KORegHandle key = 0;
  if (KORegOpenKey(KOREG_ROOT, name, &key) != KOREG_OK) return false;
  KORegCloseKey(key);
  return true;
}

}  // namespace

void bootWriteSimDefaults(void) {
  // No configuration has been loaded yet, so even the key of all devices
  // may be missing.
  ensureKey("DEVICES");
  for (const Device& d : kDevices) {
    if (devRegGetDriverType(d.name) != 0) continue;
    if (devRegAddDevice(d.name, d.driver, d.driverType, d.startMode, "") == 0 && d.dependsOn)
      devRegSetDeviceDependence(d.name, d.dependsOn);
  }
  if (keyExists("KOLOGGER")) return;
  for (const char* path : kLogbooks) ensureKey(path);
}
