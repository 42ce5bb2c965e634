#pragma once
// Target services that the simulator answers itself: system memory for
// loaded modules, the time-stamp store it does not have, the boot mode
// and the start-up trace hook. Also offered to loaded modules by name.
#include <stdbool.h>
#include <stdint.h>

enum {
  SM_E_ALLOC_TYPE = 3699,  // SM_malloc: memory type other than 1 or 2
  SM_E_NO_MEMORY = 3602,
  SM_E_FREE_TYPE = 3799,   // SM_free: memory type other than 1 or 2
  SM_E_FREE = 3702,
};

#ifdef __cplusplus
extern "C" {
#endif

// *address is null first; size 0 answers 0 with null.
uint32_t SM_malloc(uint32_t type, uint32_t size, void** address);
// Nothing is freed unless `release` is non-zero.
uint32_t SM_free(uint32_t type, void* address, uint32_t release);
bool tsRead(void* record);
bool tsSave(const void* record);
// True when the system state block is not in service mode.
bool bootModeIsRun(void);
void suTrace(const char* file, uint32_t line, const char* text);

#ifdef __cplusplus
}
#endif
