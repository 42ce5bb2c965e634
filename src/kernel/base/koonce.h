#pragma once
// Once flags: a 16-bit word whose bit 0 records that something has been
// done. Not atomic: koonceSet is a plain read-modify-write, so callers that
// race on one flag serialise it with a lock of their own. Nothing here
// allocates or locks.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Clears the flag's low byte; 0, or -1 for a null flag.
int koonceInit(uint16_t* flag);
// Bit 0 of the flag; 0 for a null flag.
int koonceIsSet(const uint16_t* flag);
// Sets bit 0 and answers its previous value (0 the first time); -1 for a
// null flag, so that "== 0" never mistakes a missing flag for a first run.
int koonceSet(uint16_t* flag);

#ifdef __cplusplus
}
#endif
