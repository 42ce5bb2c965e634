#pragma once
// The event logger sits above the start-up layer (its logbooks are module
// images kept by the module store), so the root task and the shutdown
// reach it only through the entry points it installs here before the
// process entry runs.
#include <stdbool.h>
#include <stdint.h>

typedef struct RootEventLogger {
  uint16_t (*init)(void);              // 0 or the event logger's status
  void (*close)(void);                 // no logbook takes writes afterwards
  uint16_t (*load)(uint32_t memType);  // opens the logbooks kept in that NV memory
} RootEventLogger;

// The table is copied; null uninstalls it. Install before the root task
// starts: the steps and the shutdown read it without a lock.
void rootSetEventLogger(const RootEventLogger* logger);

// False without an installed event logger: a runtime built without one
// would lose every logbook entry, so its start must not go on.
bool rootEventLoggerInit(void);
// The boot's load of the logbooks of one NV memory: 0 or the event
// logger's status; 31242 (the logger's "boot load failed") without an
// installed load, so that the boot reports the lost logbooks.
uint16_t rootEventLoggerLoad(uint32_t memType);
// Nothing without an installed event logger.
void rootEventLoggerClose(void);
