#include "startup/restart/crm.h"
#include "startup/restart/rstc_state.h"

// This host has no CPU hardware layer (no direct access, no reset status):
// the reset cause is always 0 ("Powerup"), which brings no kind of its
// own, and the power-fail query answers false.

extern "C" {

bool sysEvaluateBootMode(void) {
  if (!crmOpen()) return false;
  RstcState& s = rstcState();
  // A block made new fails the check as well and is cleared to its empty form.
  crmValidate();

  uint8_t kind = crmReadByte(CRM_KIND);
  uint8_t mode = kind & RSTC_KIND_MASK;
  s.bootMode = mode ? mode : static_cast<uint8_t>(RSTC_KIND_WARM);
  s.reasonFlag = (kind & RSTC_FLAG_PRESET) != 0;
  uint8_t powerFail = crmReadByte(CRM_POWERFAIL);
  s.powerFailFlag = powerFail != 0;
  crmWriteByte(CRM_POWERFAIL, 0);
  s.statusBootMode = static_cast<uint8_t>(s.bootMode | (s.reasonFlag ? RSTC_FLAG_PRESET : 0));
  if (powerFail == 0) s.crmFlag2 = crmReadByte(CRM_FLAGGED) != 0;
  crmWriteByte(CRM_FLAGGED, 0);
  s.unclean = crmReadByte(CRM_RUN) != 0;
  crmWriteByte(CRM_RUN, 1);
  crmWriteByte(CRM_HALT, 0);
  // A reset after an unclean run turns into a warm restart only with CPU
  // hardware reporting a software reset; without it nothing changes.
  return true;
}

uint8_t sysGetBootMode(void) { return rstcState().bootMode; }

void sysSetBootMode(uint32_t kind) {
  if (rstcIsSingleKind(kind)) rstcState().bootMode = static_cast<uint8_t>(kind & RSTC_KIND_MASK);
}

bool sysHasRestartReason(void) { return rstcState().reasonFlag; }
bool sysWasCrmFlag1Set(void) { return rstcState().powerFailFlag; }
bool sysIsCrmFlag2Set(void) { return rstcState().crmFlag2; }
bool sysIsResetCause2(void) { return !rstcState().unclean; }
bool sysIsBootMode6(void) { return false; }
void sysLogRestartReason(const char*) {}

}  // extern "C"
