#pragma once
// File-system error list: the error codes that the host file functions
// report, each with a 28-byte error record, under the kernel lock
// "fsErrorList". The list and lock are made on first use. Every host file
// error passes through fsErrorListPass, which is the point where a
// tracing or fault-injecting layer can watch them.
//
// Costs: Add, Find and Remove walk the list (O(n)); entries come from the
// C heap. All access goes through the lock; records handed out by
// fsErrorListFind are owned by the list and stay valid until their code
// is removed.
#include <stdbool.h>
#include <stdint.h>

#define FS_ERROR_RECORD_BYTES 28

#ifdef __cplusplus
extern "C" {
#endif

// Take and release the lock once; answer `code` unchanged.
int fsErrorListPass(const char* path, int ignored, int code);
int fsErrorListPass2(int ignored1, int ignored2, int code);
// Appends a code with a copy of its record (FS_ERROR_RECORD_BYTES bytes;
// zeros for a null record); false when the code is listed already or
// there is no memory or lock.
bool fsErrorListAdd(int code, const void* record);
// False when the code is not listed.
bool fsErrorListRemove(int code);
// The record of a listed code, or null.
const void* fsErrorListFind(int code);

#ifdef __cplusplus
}
#endif
