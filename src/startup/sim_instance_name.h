#pragma once
// The instance name: the raw bytes of "InstanceName.txt" in the working
// directory. Every named host object of the instance (shared memory,
// events, the exception pipe) is its fixed prefix followed by this name.
// The bytes are taken as they stand, not trimmed: a line end in the file
// is part of the name. A name is a C string, so it ends at the first zero
// byte the file may hold.
#include <stdbool.h>

#define SIM_INSTANCE_NAME_FILE "InstanceName.txt"
// Buffer size for the name; at most SIM_INSTANCE_NAME_SIZE - 1 bytes are
// taken so that the buffer always ends with a zero byte.
#define SIM_INSTANCE_NAME_SIZE 128

#ifdef __cplusplus
extern "C" {
#endif

// Zeroes `buffer` (at least SIM_INSTANCE_NAME_SIZE bytes) and reads the
// name into it; a missing or unreadable file leaves the empty name.
void simReadInstanceName(char* buffer);
// The same for the file in directory `dir`; false when the file could not
// be opened (the buffer then holds the empty name).
bool simReadInstanceNameAt(const char* dir, char* buffer);

#ifdef __cplusplus
}
#endif
