#pragma once
// Communication memory: the "COMM" memory partition and shared-string
// partition that the communication subsystems take their buffers and
// texts from. Both are looked up once and kept; safe from any task (the
// partitions lock themselves).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 0 when both partitions are available, 1 otherwise.
int commMemInit(void);
// A block aligned to 4 bytes; null when memory is short or the partition
// cannot be had.
void* commMemAlloc(uint32_t size);
void commMemFree(void* block);
// The shared copy of text (equal texts give the same copy, counted).
char* commStrAlloc(const char* text);
void commStrFree(const char* text);

#ifdef __cplusplus
}
#endif
