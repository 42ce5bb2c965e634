#include "startup/roottask/root_boot_stand_in.h"

#include "configuration/koreg.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "dd_io/dm.h"
#include "hardware/cpuhw.h"
#include "hardware/devreg.h"
#include "kernel/sysstate.h"
#include "kernel/target_services.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/root_startup_reason.h"

namespace {

constexpr int32_t kPhaseDriverInstall = -5;
constexpr uint32_t kStartModeFirst = 1;
// What the boot falls back to for a boot mode outside the reason table.
constexpr uint8_t kFallbackBootMode = 0x02;

void recordBootMode() { static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0))->bootMode = sysGetBootMode(); }

// The simulator's CPU hardware device, unless a configuration already
// names one: without it nothing reaches the front end. No configuration
// has been loaded yet, so even the key of all devices may be missing.
void addCpuHardwareDevice() {
  if (devRegGetDriverType("CPUHW") != 0) return;
  KORegHandle devices = 0;
  if (KORegCreateKey(KOREG_ROOT, "DEVICES", 0, &devices, nullptr) != KOREG_OK) return;
  KORegCloseKey(devices);
  devRegAddDevice("CPUHW", DDNTHW_DRIVER_NAME, DM_TYPE_CPU_HW, kStartModeFirst, "");
}

void startCpuHardware() {
  DdNtHwModuleInstall(kPhaseDriverInstall);
  suTrace(__FILE__, __LINE__, "SY_driverInstallInternal");
  addCpuHardwareDevice();
  DmCpuInstanceDevice();
  suTrace(__FILE__, __LINE__, "DmCpuInstanceDevice");
}

void publishStartupReason() {
  uint32_t displayCode = bootStartupReasonDisplayCode(sysGetBootMode());
  if (displayCode == 0) {
    sysSetBootMode(kFallbackBootMode);
    displayCode = bootStartupReasonDisplayCode(sysGetBootMode());
  }
  HwDisplayMode(displayCode);
  recordBootMode();
  suTrace(__FILE__, __LINE__, "BoPublishStartupReason");
}

}  // namespace

bool bootStandIn(void) {
  startCpuHardware();
  sysEvaluateBootMode();
  recordBootMode();
  suTrace(__FILE__, __LINE__, "BoDetermineStartupReason");
  publishStartupReason();
  return true;
}
