#pragma once
// Running one instance: the loader creates the instance's objects, starts
// ferrant (the program next to its own executable) in the instance
// directory, keeps the instance-up word set while ferrant lives, and
// serves the controls on its stdin. A stop comes from the stdin command
// "stop", from Ctrl-C / SIGTERM, or from ferrantstop through the end
// event; the loader then sets the stop event (again every half second,
// so a stop set while ferrant is still starting is not lost) and ends
// with ferrant. A second Ctrl-C terminates ferrant.
#include <string>

#include "tools/loader/loader_instance.h"

struct LoaderStartOptions {
  std::string dir;  // the instance directory
  LoaderTimeSettings time;
  bool diag = false;  // start ferrant with "-DIAG"
};

// Answers ferrant's exit code (128 + signal number when a signal ended
// it), or 1 when the instance could not be started.
int loaderStart(const LoaderStartOptions& options);
