#pragma once
// Stop requests from the host: SIGINT (Ctrl-C) and SIGTERM. After the
// install, these signals no longer end the process; they only count up,
// and the program polls the count from its own loop. Safe to install more
// than once; the count is process-wide.
#include <cstdint>

bool hostStopSignalsInstall();
// How many stop signals arrived since the install.
uint32_t hostStopSignalCount();
