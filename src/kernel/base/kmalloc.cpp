/*
 * Forwards both calls straight to the C heap, without bookkeeping.
 */
#include "kernel/base/kmalloc.h"

#include <cstdlib>

extern "C" {

void* kmalloc(size_t size) { return std::malloc(size); }

void kofree(void* pointer) { std::free(pointer); }

}  // extern "C"
