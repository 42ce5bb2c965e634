#pragma once
// Restart control reaches the layers below it only through the hooks they
// offer: the exception layer's process end, the simulator hardware
// driver's restart commands and the I/O scheduler's watchdog calls.

// Installs restart control into those hooks; called once rstcInit succeeded.
void rstcAttachLayers(void);
