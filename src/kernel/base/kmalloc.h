#pragma once
// Plain heap allocation for base-library users (and loaded modules) that
// need memory outside any partition. Thread-safe as the C heap is.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Null when the heap refuses.
void* kmalloc(size_t size);
// A null pointer is ignored.
void kofree(void* pointer);

#ifdef __cplusplus
}
#endif
