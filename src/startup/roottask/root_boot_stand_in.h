#pragma once
// Until the boot of the application joins the runtime, its place in the
// root task runs only the boot's start-reason step: the restart kind that
// the last run recorded becomes this start's boot mode.

// Evaluates the restart-control memory and publishes the boot mode in the
// system state block; always true (the boot's own checks decide later).
bool bootStandIn(void);
