/*
 * Builds the store module that holds a logbook and takes it down again. Creation first makes the
 * image, then installs and attaches it if wanted, and last sets up the control block inside it.
 * Once the image exists, each failure goes through evlogDeleteModule, which copes with whichever
 * stage was reached. A started flag that is only ever set, not cleared, picks the default create
 * flags.
 */
#include "eventlog/evlog_module.h"

#include <atomic>
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/kotime_zone.h"
#include "kernel/rtk_task.h"
#include "startup/module/mo_handle.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/scp.h"
#include "startup/module/vlm_create.h"
#include "startup/module/vlm_install.h"

namespace {

// A deinstallation that meets the module in use answers this; it is
// tried again until the user lets go.
constexpr uint16_t kDeinstBusy = 8102;
constexpr uint32_t kDeinstRetryUsec = 1000;

std::atomic<bool> g_started{false};

// A name without "::" is qualified first, because the store list is searched by qualified name;
// the module objects are searched by the name as given.
bool moduleExists(const char* name) {
  char fq[SCP_FQ_NAME_BYTES];
  const char* qualified = std::strstr(name, "::") ? name : scpBuildFQName("", name, fq, sizeof fq);
  return (qualified && VlmListFindByName(qualified)) || moFindByName(name);
}

}  // namespace

bool evlogStarted() { return g_started.load(); }
void evlogSetStarted() { g_started.store(true); }
uint32_t evlogDefaultCreateFlags() { return evlogStarted() ? 0 : EVLOG_CREATE_NO_MODULE_OBJECT; }

uint16_t evlogCreateModule(const char* name, uint32_t flags, uint32_t ringSize, uint32_t memType, EvlogModule* out) {
  const bool moduleObject = !(flags & EVLOG_CREATE_NO_MODULE_OBJECT);
  if (moduleObject && moduleExists(name)) return 31292;
  EvlogModuleParts parts;
  if (!evlogModuleParts(ringSize, &parts)) return 31248;
  void* image = nullptr;
  if (uint16_t status = VlmCreateModule(name, nullptr, parts.header, parts.sections, memType,
                                        MO_CREATE_NO_DEPENDENCY, &image)) {
    debugLog("ELS", 1, __LINE__, __FILE__, __func__, "create module %s failed: %u", name, status);
    return 31248;
  }
  MoHandle* handle = nullptr;
  if (moduleObject) {
    if (uint16_t status = MO_installEx(VlmListFindByImage(image), &handle)) {
      // Not attached yet, so there is no use to give up and the handle is passed as null.
      evlogDeleteModule(image, nullptr);
      return status;
    }
    if (!moAttach(handle)) {
      evlogDeleteModule(image, nullptr);
      return 31247;
    }
  }
  void* control = nullptr;
  if (MO_read(image, 1, 0, &control) != 0) {
    evlogDeleteModule(image, handle);
    return 31248;
  }
  evlogControlInit(static_cast<EventLogControl*>(control), ringSize, static_cast<int16_t>(GetTimeOffset()), 0);
  *out = {image, moGetLong(static_cast<const uint8_t*>(image) + 14), handle};
  return 0;
}

uint16_t evlogDeleteModule(void* image, MoHandle* moHandle) {
  VlmEntry* entry = VlmListFindByImage(image);
  if (!entry) return 31250;
  // The logbook's own use has to go first, or the deinstallation below would keep finding the
  // module busy. That loop has no limit: it blocks until the last other user, such as a running NV
  // flush, detaches.
  if (moHandle) moDetach(moHandle);
  if (MoHandle* installed = VlmEntryGetInstance(entry)) {
    uint16_t status;
    while ((status = MO_deinst(installed)) == kDeinstBusy) RtkSleepTaskUsec(kDeinstRetryUsec);
    if (status != 0) {
      debugLog("ELS", 1, __LINE__, __FILE__, __func__, "deinstall failed: %u", status);
      return 31250;
    }
  }
  return VlmFreeModuleMemory(image) == 0 ? 0 : 31250;
}
