#pragma once
// The flush task of each logbook ("%s%08lx": module name and a counter):
// every write releases its wake semaphore; the system logbook "$kologsys"
// is flushed at each wake-up, every other logbook at most once per flush
// interval of 60 seconds, or at once when the clock went back by more than
// that. After each wake-up by a write the task raises notification kind
// 20 with the handle and the newest record id.
#include <stdint.h>

#include "eventlog/evlog_state.h"

// Makes the semaphores and starts the task for an opened logbook (its
// handle and name are set): 0, or 31294 with nothing left behind.
uint16_t evlogStartFlushTask(EventLogState* state);
// Stops the task (stop flag, wake-up, wait for its end) and deletes the
// semaphores.
void evlogStopFlushTask(EventLogState* state);
