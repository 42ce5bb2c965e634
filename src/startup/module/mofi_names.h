#pragma once
// Names of module files: "<name>.vl" for a module stored under its own
// name, and generated names "<prefix><8 hex digits>.vl" for new modules
// without one. The running number is one counter for the whole runtime
// (starting at 1, incremented before each use, so the first generated
// number is 2), changed only under the interrupt lock; names found at
// start-up raise it through VlmStripPrefix.
#include <stdint.h>

#define MOFI_EXTENSION ".vl"
#define MOFI_TAR_GZ_EXTENSION ".tar.gz"

enum {
  MOFI_E_NAME_OVERRUN = 27055,  // the running number has reached its end
};

#ifdef __cplusplus
extern "C" {
#endif

// The next generated name for a module type ("L4_" for 17, "L3_" for 18,
// none for 129, 132 and 255, "L2_" for the rest) and its number in
// `number` (may be null). Null when the name does not fit below `length`
// (12 bytes at the least), or when the counter has reached 0xFFFFFFFF,
// which is written to the system logbook as error 27055; the counter then
// stays there, so no name is ever handed out twice.
char* VlmMakeFileName(uint32_t moduleType, char* buffer, uint32_t length, uint32_t* number);
// 3 for "L4_", 2 for "L3_", 1 for "L2_" (any letter case), else 0.
uint32_t VlmFileNamePrefixKind(const char* fileName);
// The running number of a generated name (prefix optional, any letter
// case), else 0; a number above the counter raises the counter to it.
uint32_t VlmStripPrefix(const char* fileName);

#ifdef __cplusplus
}
#endif
