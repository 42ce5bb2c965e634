#include "startup/roottask/root_boot_stand_in.h"

#include "dd_io/ddnthw/ddnthw.h"
#include "dd_io/dm.h"
#include "hardware/cpuhw.h"
#include "kernel/sysstate.h"
#include "kernel/target_services.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvblock/nvblock.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/boot_adapt_registry.h"
#include "startup/roottask/boot_mode_publish.h"
#include "startup/roottask/boot_nv_modules.h"
#include "startup/roottask/boot_report.h"
#include "startup/roottask/boot_sim_defaults.h"
#include "startup/roottask/root_event_logger.h"
#include "startup/roottask/root_startup_reason.h"

namespace {

constexpr int32_t kPhaseDriverInstall = -5;
// What the boot falls back to for a boot mode outside the reason table.
constexpr uint8_t kFallbackBootMode = 0x02;
constexpr uint32_t kLevelFirst = 0;
// Level 2 ("L2_" names) holds the generated modules, the logbooks among them.
constexpr uint32_t kLevelSecond = 1;

// The drivers built into the runtime that the boot needs (the simulator
// hardware, the host files of the NV partitions, the NV file storage),
// then the simulator's CPU hardware device.
void startCpuHardware() {
  DdNtHwModuleInstall(kPhaseDriverInstall);
  DdNtFiLowioInstall(kPhaseDriverInstall);
  DdNvFileInstall(kPhaseDriverInstall);
  suTrace(__FILE__, __LINE__, "SY_driverInstallInternal");
  DmCpuInstanceDevice();
  suTrace(__FILE__, __LINE__, "DmCpuInstanceDevice");
}

void initNvFileStorage() {
  if (!nvFileStorageCreate()) bootFatal(1);
  suTrace(__FILE__, __LINE__, "BoInitNvFileStorage");
}

void loadFlashModules() {
  bootLoadNvModules(NV_MEM_SYSROM, kLevelFirst);
  bootLoadNvModules(NV_MEM_USERROM, kLevelFirst);
  suTrace(__FILE__, __LINE__, "BoLoadModules(TYPE_SYSTEM_MASS_STORAGE, NVMEM_LEVEL_1)");
}

// Told to the outside only once the boot is through (publishStartupReason).
void determineStartupReason() {
  sysEvaluateBootMode();
  static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0))->bootMode = sysGetBootMode();
  suTrace(__FILE__, __LINE__, "BoDetermineStartupReason");
}

void loadSecondLevelModules() {
  bootLoadNvModules(NV_MEM_SYSROM, kLevelSecond);
  bootLoadNvModules(NV_MEM_USERROM, kLevelSecond);
  bootResolveDuplicates();
  suTrace(__FILE__, __LINE__, "BoLoadModules(TYPE_SYSTEM_MASS_STORAGE, NVMEM_LEVEL_2)");
}

// A logbook memory that cannot be opened costs its logbooks, not the start.
void loadLogbooks(uint32_t memType, const char* label) {
  if (uint16_t status = rootEventLoggerLoad(memType)) bootService(status, nullptr);
  suTrace(__FILE__, __LINE__, label);
}

void loadUserRam() {
  bootAdaptRegistry();
  suTrace(__FILE__, __LINE__, "BoAdaptRegistry");
  // Its result shows in the load of the user RAM below, which reports a
  // device that did not come up.
  nvFileStorageCreateDevices();
  suTrace(__FILE__, __LINE__, "nvFileStorageCreateDevices");
  bootLoadModules(BOOT_LOAD_USERRAM);
  suTrace(__FILE__, __LINE__, "BoLoadModules(LOAD_TYPE_USERRAM)");
  loadLogbooks(NV_MEM_USERRAM, "eventLogLoad USERRAM");
}

void publishStartupReason() {
  uint32_t displayCode = bootStartupReasonDisplayCode(sysGetBootMode());
  if (displayCode == 0) {
    sysSetBootMode(kFallbackBootMode);
    displayCode = bootStartupReasonDisplayCode(sysGetBootMode());
  }
  HwDisplayMode(displayCode);
  bootPublishMode(sysGetBootMode());
  suTrace(__FILE__, __LINE__, "BoPublishStartupReason");
}

}  // namespace

bool bootStandIn(void) {
  bootWriteSimDefaults();
  startCpuHardware();
  initNvFileStorage();
  loadFlashModules();
  determineStartupReason();
  loadSecondLevelModules();
  loadLogbooks(NV_MEM_SYSROM, "eventLogLoad_MEMTYP_SYSTEM_FLASH");
  loadLogbooks(NV_MEM_USERROM, "eventLogLoad_MEMTYP_USER_FLASH");
  loadUserRam();
  publishStartupReason();
  return true;
}
