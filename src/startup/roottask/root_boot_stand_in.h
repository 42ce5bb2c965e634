#pragma once
// Until the boot of the application joins the runtime, its place in the
// root task runs only the boot's steps that the front end sees: the
// simulator hardware driver is installed and its device "CPUHW" started
// (so the front end's restart command is read at shutdown and the display
// reaches the status ring), the restart kind that the last run recorded
// becomes this start's boot mode, and the display shows it.

// Always true: the boot's own checks decide later; a display that cannot
// be written costs only the front end's status line.
bool bootStandIn(void);
