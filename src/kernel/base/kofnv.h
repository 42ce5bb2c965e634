#pragma once
// FNV-1a hashes: 64 bits for loaded modules, 32 bits for the check value
// of the NV repository's semaphore file. Stateless, no allocation.
#include <stddef.h>
#include <stdint.h>

#define KOFNV64_OFFSET_BASIS 0xCBF29CE484222325ull
#define KOFNV64_PRIME 0x100000001B3ull
#define KOFNV32_OFFSET_BASIS 0x811C9DC5u
#define KOFNV32_PRIME 16777619u

#ifdef __cplusplus
extern "C" {
#endif

uint64_t fnv1a(const void* data, size_t length);
uint32_t fnv1a32(const void* data, size_t length);

#ifdef __cplusplus
}
#endif
