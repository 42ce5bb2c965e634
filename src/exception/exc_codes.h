#pragma once
// Host exception codes (the Windows codes that the debug companion
// reports) to exception vectors, and vectors to the number that the
// exception task class is run with.
#include <stdint.h>

// The vector of a code not in the table.
#define EXC_VECTOR_UNKNOWN 99u

#ifdef __cplusplus
extern "C" {
#endif

// The vector of `code`; *addressFault (may be null) gets 1 for a memory
// access fault, else 0.
uint32_t excVectorOfCode(uint32_t code, uint8_t* addressFault);
// The number handed to the exception task class for a processor
// exception of `vector`; 0 means the class is not run.
uint32_t excUserActionOfVector(uint32_t vector);

#ifdef __cplusplus
}
#endif
