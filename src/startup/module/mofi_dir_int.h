#pragma once
// Shared by the directory and archive loaders.
#include <stdint.h>

// Checks an image of `size` bytes held in a buffer from RtkAllocateMemory
// and hands it to the store (memory type 241). The buffer is the store's
// on success and freed on failure.
bool moFiTakeImage(void* image, uint32_t size);
// Every module member of a ".tar.gz" archive into the store; false when
// the stream is damaged or a member module does not load.
bool moFiLoadArchive(const char* path);
// True when the name ends in `ending`, letter case ignored.
bool moFiHasEnding(const char* name, const char* ending);
