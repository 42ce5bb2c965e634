#pragma once
// The boot mode of this start where others read it, once the boot has
// decided it for good: the system state block for code modules and the
// online protocol, and the instance's shared time record for the outside
// loader, whose status shows it (so a boot mode there also tells that the
// boot is through).
#include <stdint.h>

void bootPublishMode(uint8_t bootMode);
