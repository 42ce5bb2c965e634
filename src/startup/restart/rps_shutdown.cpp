#include "startup/restart/rps_shutdown.h"

#include <atomic>

#include "configuration/sysconf/sysconf_nv.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/sios_notify.h"
#include "cyclicsystem/tc.h"
#include "dd_io/dm.h"
#include "diagnostics/debuglog/debuglog.h"
#include "exception/exc.h"
#include "kernel/fdisk.h"
#include "kernel/konot.h"
#include "nvmem/nvblock/nvblock.h"
#include "startup/module/mo_safe_write.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/root_event_logger.h"

// Stages whose owners are not part of the runtime yet are kept in their
// place with a note, so that the order stays visible: the profiler events
// between the stages, the plug handling and the ready relay (4), the
// configuration store (7), the profiler (8) and the display (12).

namespace {

constexpr uint32_t kNotifyShutdown = 10;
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

void rpsShutdownHook(uint8_t kind, bool, bool) {
  sysShutdownCore(kind);        // 4
  notifyShutdown();             // 5
  tcSuspendAll();               // 6
  SysconfNvExit();              // 9: its final save still needs the NV memory
  debugLogTaskStop();           // 10
  // 11: closed first, so that the flush handler's last pass writes the
  // logbooks' final state and nothing after it.
  rootEventLoggerClose();
  NvApiExit();
  // 13: without CPU hardware direct access the pending module writes are
  // completed, the NV blocks (all but the read-only and transfer ones) are
  // written while their devices are still open, and every other device is
  // shut down.
  moSafeWriteRecover();
  NvFlushAllPending(NV_FLUSH_SHUTDOWN);
  DmShutdownOtherDevices();
  DmShutdownEthDevices();
  fdiskShutdown();              // 14
}
