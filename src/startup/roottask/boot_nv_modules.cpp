#include "startup/roottask/boot_nv_modules.h"

#include "dd_io/dm.h"
#include "kernel/target_services.h"
#include "nvmem/nvblock/nvblock.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_install.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/boot_report.h"

namespace {

void loadUserRam() {
  // The profiler's NV RAM parts would survive a cold restart; the profiler
  // is not part of the runtime, so user RAM is always cleared then.
  if (sysGetBootMode() == RSTC_KIND_COLD) VlmClearNvMemory(VLM_MEM_USERRAM);
  uint16_t status = NvLoadMemory(NV_MEM_USERRAM);
  if (status != 0) {
    // A device that is there but reports a failure is an init error; a
    // missing one, or any other refusal, a plain fault of the memory.
    bool initError = status == DM_E_DEVICE_UNKNOWN && NvGetDeviceStatus(NV_MEM_USERRAM) != 0;
    sysSetBootMode(RSTC_KIND_DIAGNOSIS);
    bootService(status, initError ? "USRRAM fatal init error" : "USRRAM fatal error");
  }
  if (uint16_t loaded = VlmLoadFromNvAll(VLM_MEM_USERRAM)) bootFatal(loaded);
}

}  // namespace

void bootLoadNvModules(uint32_t memType, uint32_t level) {
  if (level == 0) {
    if (uint16_t status = NvLoadMemory(memType)) bootFatal(status);
    suTrace(__FILE__, __LINE__, "NvLoad");
  }
  if (uint16_t status = VlmLoadFromNv(memType, level)) bootFatal(status);
}

void bootLoadModules(uint32_t kind) {
  if (kind == BOOT_LOAD_USERRAM) loadUserRam();
  // No software installation runs at boot in this runtime (the transfer
  // layer is not part of it), so the resolution always follows.
  bootResolveDuplicates();
}

void bootResolveDuplicates(void) {
  VlmListLock();
  for (VlmEntry* p = VlmListNext(nullptr, VLM_NEXT_ANY, 0); p;) {
    VlmEntry* twin = VlmFindTwin(p);
    VlmEntry* next = VlmListNext(p, VLM_NEXT_ANY, 0);
    if (twin) {
      uint32_t mine = VlmEntryGetSeqNo(p), theirs = VlmEntryGetSeqNo(twin);
      if (mine == 0 || (theirs != 0 && mine >= theirs)) {
        MO_deinstKeep(twin);
        // The twin may have been the entry after this one.
        next = VlmListNext(p, VLM_NEXT_ANY, 0);
      } else {
        MO_deinstKeep(p);
      }
    }
    p = next;
  }
  VlmListUnlock();
}
