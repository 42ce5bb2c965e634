#pragma once
// The boot's own entries for the NV memories of the remanent variables and
// the user RAM: whatever the configuration said of "REMMEM" and "USERRAM",
// both become NV file storage devices on the primary partition. The NV
// file storage attaches them when it looks for new devices.
void bootAdaptRegistry(void);
