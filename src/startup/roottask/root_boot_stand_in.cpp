#include "startup/roottask/root_boot_stand_in.h"

#include "kernel/sysstate.h"
#include "kernel/target_services.h"
#include "startup/restart/rstc.h"

bool bootStandIn(void) {
  sysEvaluateBootMode();
  static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0))->bootMode = sysGetBootMode();
  suTrace(__FILE__, __LINE__, "BoDetermineStartupReason");
  return true;
}
