#include "host/host_process.h"
#include "kernel/rtk_task.h"
#include "startup/restart/crm.h"
#include "startup/restart/rstc_state.h"

namespace {

constexpr uint16_t kEventHalt = 1;
constexpr uint16_t kEventReboot = 2;
constexpr uint32_t kKindBits[] = {RSTC_KIND_WARM, RSTC_KIND_COLD, RSTC_KIND_RESET, RSTC_KIND_DIAGNOSIS,
                                  RSTC_KIND_ERROR};

constexpr uint32_t kSetupWaitMs = 10000;

void wakeShutdown(uint16_t event) {
  RstcState& s = rstcState();
  // A request from outside the start (the stop event) may come while the
  // root task is still on its way to rstcInit, which follows at once.
  for (uint32_t waited = 0; s.setup == 0 && waited < kSetupWaitMs; ++waited) RtkSleepTaskUsec(1000);
  RtkIdent task = s.shutdownTask;
  // Without the shutdown task nothing would ever end the process; ending it
  // here with a code of its own tells the outside loader that no orderly
  // end took place.
  if (s.setup != 1 || task == 0) hostProcessExit(RSTC_EXIT_NO_SHUTDOWN_TASK);
  RtkSendTaskEvent(task, event);
}

void resetFlagged(uint32_t flags) {
  if (!rstcIsSingleKind(flags)) return;
  crmWriteByte(CRM_FLAGGED, 1);
  sysResetNow(flags);
}

}  // namespace

bool rstcIsSingleKind(uint32_t flags) {
  int count = 0;
  for (uint32_t bit : kKindBits) count += (flags & bit) ? 1 : 0;
  return count == 1;
}

void rstcBlockForever(void) {
  for (;;) RtkSleepTaskUsec(1000000);
}

void rstcRequestShutdown(bool reboot) {
  crmWriteByte(CRM_RUN, 0);
  crmWriteByte(CRM_HALT, reboot ? 0 : 1);
  // The restart notification hook is the default one on this host: it
  // does nothing, so the finishers' state need not be told.
  wakeShutdown(reboot ? kEventReboot : kEventHalt);
}

extern "C" {

void SYS_reset(uint32_t flags) { sysResetNow(flags); }

void sysResetNow(uint32_t flags) {
  if (!rstcIsSingleKind(flags)) return;
  crmWriteByte(CRM_KIND, static_cast<uint8_t>(flags & RSTC_STORE_MASK));
  rstcRequestShutdown((flags & RSTC_FLAG_HALT) == 0);
  rstcBlockForever();
}

void sysResetNowFlagged(uint32_t flags) { resetFlagged(flags); }

bool sysResetLaterFlagged(uint32_t flags) {
  if (!rstcIsSingleKind(flags)) return false;
  crmWriteByte(CRM_FLAGGED, 1);
  crmWriteByte(CRM_KIND, static_cast<uint8_t>(flags & RSTC_STORE_MASK));
  rstcRequestShutdown((flags & RSTC_FLAG_HALT) == 0);
  return true;
}

bool sysSetRestartKind(uint32_t kind, uint32_t preset) {
  if (!rstcIsSingleKind(kind)) return false;
  uint32_t stored = (kind | (preset ? RSTC_FLAG_PRESET : 0)) & RSTC_STORE_MASK;
  return crmWriteByte(CRM_KIND, static_cast<uint8_t>(stored));
}

void sysClearRestartFlags(void) { rstcRequestShutdown(true); }

void sysRestartStop(void) {
  sysClearRestartFlags();
  rstcBlockForever();
}

void sysFatalStop(void) {
  crmWriteByte(CRM_KIND, RSTC_KIND_WARM);
  crmWriteByte(CRM_RUN, 0);
  crmWriteByte(CRM_HALT, 1);
  wakeShutdown(kEventHalt);
  rstcBlockForever();
}

void RtkShutDown(uint32_t flag) {
  if (flag == 1) sysRestartStop();
  sysFatalStop();
}

bool sysPresetPowerFailKind(uint32_t kind) {
  if (!rstcIsSingleKind(kind)) return false;
  return crmWriteByte(CRM_POWERFAIL_KIND, static_cast<uint8_t>(kind & RSTC_KIND_MASK));
}

uint8_t sysGetPowerFailKind(void) { return crmReadByte(CRM_POWERFAIL_KIND) & RSTC_KIND_MASK; }

void sysStoreRestartInfo(void) {
  RstcState& s = rstcState();
  if (rstcIsSingleKind(s.statusBootMode)) crmWriteByte(CRM_KIND, s.statusBootMode);
  crmWriteByte(CRM_POWERFAIL, s.powerFailFlag ? 1 : 0);
  crmWriteByte(CRM_FLAGGED, s.crmFlag2 ? 1 : 0);
}

}  // extern "C"
