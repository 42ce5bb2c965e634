#pragma once
// Until the boot of the application joins the runtime, its place in the
// root task runs only those of the boot's steps whose owners are part of
// the runtime, in the boot's order: the simulator's default entries in
// the registry, the simulator hardware driver with its device "CPUHW" (so
// the front end's restart command is read at shutdown and the display
// reaches the status ring), the NV file storage, the first level of modules
// of the flash memories, the boot mode from the restart kind that the last
// run recorded, the second level of modules (the logbooks among them), the
// logbooks of the flash memories, the user RAM with its modules and
// logbooks, and the display of the boot mode.

// True when the boot went through; an essential step that fails ends the
// run instead (boot_report.h).
bool bootStandIn(void);
