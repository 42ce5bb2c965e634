#pragma once
// Logbook writes until the logbooks exist: the event logger's write entry
// points, each writing its entry as one line of the debug-log component
// "ELS" (level 1), and the legacy ER entries routed the same way once
// evlogBridgeInstall has run. No logbook exists behind them: predefined
// indexes have no handle, and handle 0 stands for the system logbook.
//
// Safe from any task. An entry written while the same task is already
// inside the bridge (a component "ELS" whose output is the logbook) is
// dropped instead of looping.
#include <stdint.h>

#define EVLOG_BRIDGE_COMPONENT "ELS"

#ifdef __cplusplus
extern "C" {
#endif

// The handle of a predefined logbook index; 0 while none exists.
uintptr_t eventLogIdToHandle(uint32_t index);
// Answers 0 while no event logger is installed, else its status.
uint16_t eventLogWriteAscii(uintptr_t handle, uint32_t eventId, const char* text);
uint16_t eventLogWriteText(uintptr_t handle, uint32_t eventId, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Makes ER_write_string entries debug-log lines of "ELS".
void evlogBridgeInstall(void);

// The event logger sits above this layer; once it is up it takes these
// entry points over so that callers down here reach the real logbooks.
// Any entry may be null (that entry stays a debug-log line).
typedef struct EvlogBridgeHooks {
  uintptr_t (*idToHandle)(uint32_t index);
  uint16_t (*writeAscii)(uintptr_t handle, uint32_t eventId, const char* text);
} EvlogBridgeHooks;
// The table is copied; null restores the debug-log lines.
void evlogBridgeSetHooks(const EvlogBridgeHooks* hooks);

#ifdef __cplusplus
}
#endif
