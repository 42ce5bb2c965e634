/*
 * Both answers write the error entry first: bootFatal then enters sysFatalStop, which blocks the
 * caller, while bootService sets serviceMode and lets the boot continue.
 */
#include "startup/roottask/boot_report.h"

#include "kernel/er_write.h"
#include "startup/restart/rstc.h"

void bootFatal(uint16_t status) {
  ER_write_string(status, 0, ER_TYPE_ERROR, BOOT_TAG, nullptr);
  sysFatalStop();
}

SysStateBlock* bootSetRpsAnchorFlag(void) {
  auto* state = static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0));
  state->serviceMode = 1;
  return state;
}

void bootService(uint32_t status, const char* text) {
  ER_write_string(status, 0, ER_TYPE_ERROR, BOOT_TAG, text);
  bootSetRpsAnchorFlag();
}
