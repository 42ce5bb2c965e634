#pragma once
// How the boot of the application answers a failing step: an essential
// step ends the run (error entry with the step's status, tagged "Boot",
// then the orderly end with kind 1); any other writes its entry and brings
// the runtime up in service mode.
#include <stdint.h>

#include "kernel/sysstate.h"

// "Boot" as the four-character tag of an error entry.
#define BOOT_TAG 0x426F6F74u

// Does not return: the restart control blocks the calling task for good.
void bootFatal(uint16_t status);
// Sets serviceMode and answers the system state block.
SysStateBlock* bootSetRpsAnchorFlag(void);
// Error entry with the tag "Boot" (`text` may be null), then service mode.
void bootService(uint32_t status, const char* text);
