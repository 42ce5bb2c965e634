#pragma once
// Module files of a host directory (the simulated controller's module
// directory): loaded into the module store as entries of memory type 241,
// whose buffers the store owns and which are never written back. Every
// image is checked against the bytes that actually arrived (MO_chk_image)
// before the store sees it. One task at a time (the start-up).
#include <stdbool.h>
#include <stdint.h>

#define MOFI_PATH_MAX 256u

#ifdef __cplusplus
extern "C" {
#endif

// Loads every "*.vl" file (one entry each) and every "*.tar.gz" archive
// (one entry per member module) of the directory, letter case of the
// endings ignored. A file or member whose size differs from the total
// length in its header is not taken. True when everything taken was
// loaded (also for an empty directory); the walk stops with false at the
// first file that fails, a damaged archive stream, a path that does not
// fit MOFI_PATH_MAX bytes, or a directory that cannot be opened.
bool VlmLoadDir(const char* directory);
// The first file whose name starts with "@cf" (any letter case), entered
// into the store; false when there is none or it does not load.
bool VlmFindSysconfFile(const char* directory, void** image);
// The first file whose name starts with "@sb" read into a buffer that is
// not entered into the store (release with VlmFreeFileImage); false when
// there is none or it is no sound module image.
bool VlmReadSbFile(const char* directory, void** image);
// The whole file in a zeroed buffer and its size in `size` (may be null);
// null when it cannot be opened or fully read, or is 4 GiB or larger.
void* VlmReadFile(const char* path, uint32_t* size);
void VlmFreeFileImage(void* image);

#ifdef __cplusplus
}
#endif
