#include "startup/restart/rstc_links.h"

#include "cyclicsystem/sios.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "exception/exc_end.h"
#include "startup/restart/rstc.h"

namespace {

// A fatal exception restarts with its kind through "KoShutdown" like every
// other orderly end; a kind that is not a restart kind still ends the run.
void endAfterException(uint32_t restartKind) {
  SYS_reset(restartKind);
  sysFatalStop();
}

void setRestartKind(uint32_t kind, uint32_t preset) { sysSetRestartKind(kind, preset); }
uint32_t storedRestartKind(void) { return sysGetPowerFailKind(); }

}  // namespace

void rstcAttachLayers(void) {
  excSetProcessEnd(endAfterException);
  DdNtHwSystemOps ops{};
  ops.setRestartKind = setRestartKind;
  ops.storedRestartKind = storedRestartKind;
  DdNtHwSetSystemOps(&ops);
  SiosWatchdogOps watchdog{sysOnSchedulerStopped, sysReleaseServiceWdg};
  siosSetWatchdogOps(&watchdog);
}
