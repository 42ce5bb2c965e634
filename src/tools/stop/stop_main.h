#pragma once
// ferrantstop: ends the simulator instance of its working directory. It
// sets the instance's end event "FERRANTEnd" + name (the loader answers by
// stopping ferrant and ending with it), waits in rounds for the instance's
// programs to go, and terminates whatever is left. Without an instance
// that is up (no "InstanceName.txt", no shared memory, instance-up word
// 0) it terminates the instance's programs at once.
#include <stdint.h>

#include "tools/stop/stop_processes.h"

enum StopResult {
  STOP_ENDED = 0,       // nothing of the instance is running any more, none was terminated
  STOP_FAILED = 1,      // the instance is unknown or a process could not be ended
  STOP_TERMINATED = 2,  // the instance ended only because processes were terminated
};

struct StopOptions {
  uint32_t rounds = 15;
  uint32_t roundMs = 2000;  // the end event is set again at each round
  uint32_t pollMs = 100;    // within a round, how often to look for the programs
};

// Create or open the end event and set it; false when it cannot be created.
bool stopSignalEndEvent(const char* eventName);
StopResult stopMain(const StopOptions& options);
