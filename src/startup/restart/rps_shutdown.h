#pragma once
// The shutdown hook that "KoShutdown" calls: stops the subsystems in a
// fixed order of stages (4 to 15) before the finisher ends the process.
#include <stdbool.h>
#include <stdint.h>

void rpsShutdownHook(uint8_t kind, bool reboot, bool noPowerFail);
