#pragma once
// The event logger's entry points for the layers below it. The event
// logger sits above them (its logbooks are modules of the module store),
// so it installs its functions here; the runtime does that before the
// process entry runs, which puts even the first start-up entries into the
// event logger's queue until their logbook exists. A program built
// without an event logger has nothing installed: its writes answer 31241
// and are dropped.
//
// Safe from any task. A write made while the same task is already inside
// one (the debug-log component "ELS", whose output may be a logbook) is
// dropped instead of looping.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EvlogPortHooks {
  uintptr_t (*idToHandle)(uint32_t index);
  uint16_t (*writeAscii)(uintptr_t handle, uint32_t eventId, const char* text);
} EvlogPortHooks;

// The table is copied; null uninstalls it.
void evlogPortSetHooks(const EvlogPortHooks* hooks);

// The handle of a predefined logbook index; 0 while it does not exist.
uintptr_t evlogPortIdToHandle(uint32_t index);
// Handle 0 is the system logbook.
uint16_t evlogPortWriteAscii(uintptr_t handle, uint32_t eventId, const char* text);
uint16_t evlogPortWriteText(uintptr_t handle, uint32_t eventId, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
