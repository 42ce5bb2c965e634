/*
 * Ties the driver to the system's install and remove phases and holds the table of system services
 * that the driver's other files reach through ddnthwOps. The first successful install also adds a
 * shutdown hook; when it runs, the command found in shared memory is turned into a restart kind.
 */
#include <atomic>

#include "dd_io/ddnthw/ddnthw_int.h"
#include "kernel/konot.h"
#include "kernel/rtk_time_shared.h"

namespace {

constexpr int32_t kPhaseInstall = -5;
constexpr int32_t kPhaseReinstall = 0x8000;
constexpr int32_t kPhaseRemove = 2;
constexpr uint32_t kNotifyShutdown = 10;
constexpr uint32_t kStoredKindMask = 0x67;

// Set by the start-up before any device starts; read-only afterwards.
DdNtHwSystemOps g_ops{};
DmHandle g_driver = 0;
std::atomic<bool> g_hookAdded{false};

void onShutdown(konotInfo*, void*) { DdNtHwShutdownCommand(); }

}  // namespace

const DdNtHwSystemOps& ddnthwOps() { return g_ops; }

extern "C" {

void DdNtHwSetSystemOps(const DdNtHwSystemOps* ops) {
  // Null empties the table, which is why callers test an entry before they call it.
  g_ops = ops ? *ops : DdNtHwSystemOps{};
}

void DdNtHwShutdownCommand(void) {
  RtkTimeShared* shared = RtkGetTimeShared();
  uint32_t command = shared ? std::atomic_ref<uint32_t>(shared->command).load() : 0;
  const DdNtHwSystemOps& ops = ddnthwOps();
  if (!ops.setRestartKind) return;
  switch (command) {
    case DDNTHW_CMD_RESTART_COLD: ops.setRestartKind(2, 1); break;
    case DDNTHW_CMD_RESTART_WARM: ops.setRestartKind(1, 1); break;
    case DDNTHW_CMD_RESTART_STORED:
      // Bits outside the mask are dropped: a stored 0x1A becomes 2. Without a service for the
      // stored kind, 0 is passed.
      ops.setRestartKind((ops.storedRestartKind ? ops.storedRestartKind() : 0) & kStoredKindMask, 0);
      break;
    default: break;
  }
}

DmStatus DdNtHwModuleInstall(int32_t phase) {
  if (phase != kPhaseInstall && phase != kPhaseReinstall) return 0;
  DmStatus status = DmInstallDDriver(DDNTHW_DRIVER_NAME, DM_TYPE_CPU_HW, DdNtHwDriverFunctions(), &g_driver);
  // The status is tested first, so a failed install leaves the flag clear and a later phase can
  // still add the hook. A reinstall finds the flag set and adds no second one.
  if (status == 0 && !g_hookAdded.exchange(true)) konotHookAdd(kNotifyShutdown, onShutdown, nullptr);
  return status;
}

DmStatus DdNtHwModuleRemove(int32_t phase) {
  if (phase != kPhaseRemove) return 0;
  return DmDeleteDDriver(g_driver);
}

}  // extern "C"
