#pragma once
// Paced copies and fills for device memory (I/O drivers, diagnostics):
// whole 32-bit accesses with a pacing wait after each, so that slow
// memory is never hit by a burst. The default wait is RtkBusyWait(1),
// which returns at once in this runtime. No locks, no allocation.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The Fn variants call `wait` in place of RtkBusyWait (null: RtkBusyWait).
typedef void (*komemWaitFn)(uint32_t time);

// Whole words first (a wait after each), then the remaining bytes.
// Answers the destination.
void* komemcpy32(void* destination, const void* source, size_t length);
void* komemcpy32Fn(void* destination, const void* source, size_t length, komemWaitFn wait);
// Bytes up to a 4-byte boundary of the destination, then whole words of
// the byte repeated four times (a wait after each), then the rest.
void* komemset32(void* destination, int fill, size_t length);
void* komemset32Fn(void* destination, int fill, size_t length, komemWaitFn wait);
// Access width 2 or 4: when destination and source are aligned
// differently, bytes with a wait after every fourth; otherwise bytes up
// to the alignment, words of that width with a wait after each, then the
// rest. Any other width is a plain copy without waits.
void* komemcpyAligned(void* destination, const void* source, size_t length, uint32_t width);

#ifdef __cplusplus
}
#endif
