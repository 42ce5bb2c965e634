#pragma once
// The registry entries that the simulator's default system configuration
// gives a target before the boot runs: the CPU hardware device, the two
// partition devices of the NV file storage and the NV devices of the system
// and user flash, and the predefined logbooks. The import of that
// configuration is not part of the runtime yet, so the boot writes the
// least of it itself, each entry only where the registry has none of that
// name: a configuration that names a device or the logbooks wins.

// Results are not reported: a missing entry shows as the failure of the
// step that needs it (the NV file storage, the logbook load).
void bootWriteSimDefaults(void);
