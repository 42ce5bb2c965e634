#include "startup/restart/rps_shutdown.h"

#include <atomic>

#include "configuration/sysconf/sysconf_nv.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/sios_notify.h"
#include "cyclicsystem/tc.h"
#include "dd_io/dm.h"
#include "diagnostics/debuglog/debuglog.h"
#include "diagnostics/profiler/profiler.h"
#include "exception/exc.h"
#include "hardware/cpuhw.h"
#include "kernel/fdisk.h"
#include "kernel/konot.h"
#include "nvmem/nvblock/nvblock.h"
#include "startup/module/mo_safe_write.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/root_event_logger.h"

// Stages whose owners are not part of the runtime yet are kept in their
// place with a note, so that the order stays visible: the plug handling
// and the ready relay (4) and the configuration store (7). The profiler
// sees each stage begin (15 marks the end).

namespace {

constexpr uint32_t kNotifyShutdown = 10;
constexpr uint32_t kDisplayRebooting = 10;
constexpr uint32_t kDisplayHalted = 9;
std::atomic<bool> g_coreDone{false};
std::atomic<bool> g_devicesDone{false};

uint32_t resetReason(uint32_t kind) {
  switch (kind) {
    case RSTC_KIND_WARM: return 131;
    case RSTC_KIND_COLD: return 132;
    case RSTC_KIND_RESET: return 133;
    case RSTC_KIND_DIAGNOSIS: return 134;
    case RSTC_KIND_ERROR: return 135;
    default: return 0;
  }
}

void stage(uint32_t number) { KoProfilerLogEvent(KOPROFILER_EVENT_SYSTEM_STOP, number); }

void notifyShutdown() {
  konotInfo info;
  konotInfoInit(&info, kNotifyShutdown);
  konotSend(&info);
}

}  // namespace

extern "C" void sysShutdownCore(uint32_t kind) {
  if (!g_coreDone.exchange(true)) {
    if (uint32_t reason = resetReason(kind)) ExcThrowReset(reason);
    siosCheckCycleTimeAllOff();
    siosStop();
  }
  if (!g_devicesDone.exchange(true)) DmShutdownIoDevices();
}

extern "C" void sysThrowReset(uint32_t kind) { sysShutdownCore(kind); }

void rpsShutdownHook(uint8_t kind, bool reboot, bool) {
  stage(4);
  sysShutdownCore(kind);
  stage(5);
  notifyShutdown();
  stage(6);
  tcSuspendAll();
  stage(7);  // the configuration store is not part of the runtime yet
  stage(8);
  KoProfilerSystemStop(KOPROFILER_STOP_SHUTDOWN);
  stage(9);
  SysconfNvExit();  // its final save still needs the NV memory
  stage(10);
  debugLogTaskStop();
  stage(11);
  // Closed first, so that the flush handler's last pass writes the
  // logbooks' final state and nothing after it.
  rootEventLoggerClose();
  NvApiExit();
  stage(12);
  HwDisplayMode(reboot ? kDisplayRebooting : kDisplayHalted);
  // Without CPU hardware direct access the pending module writes are
  // completed, the NV blocks (all but the read-only and transfer ones) are
  // written while their devices are still open, and every other device is
  // shut down.
  stage(13);
  moSafeWriteRecover();
  NvFlushAllPending(NV_FLUSH_SHUTDOWN);
  DmShutdownOtherDevices();
  DmShutdownEthDevices();
  stage(14);
  fdiskShutdown();
  stage(15);
}
