#pragma once
// The runtime's own errno for functions offered to loaded modules: one
// value per thread, with the runtime's numbers (not the host's).
#include <stdint.h>

enum { KOERRNO_EACCES = 13, KOERRNO_EINVAL = 22 };

#ifdef __cplusplus
extern "C" {
#endif

void koerrnoSet(int32_t value);
int32_t koerrnoGet(void);

#ifdef __cplusplus
}
#endif
