/*
 * Starts each thread's error number at 0; reading leaves it set.
 */
#include "kernel/koerrno.h"

namespace {
thread_local int32_t t_errno = 0;
}

extern "C" {
void koerrnoSet(int32_t value) { t_errno = value; }
int32_t koerrnoGet(void) { return t_errno; }
}
