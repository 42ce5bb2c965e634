#pragma once
// Records of the DdNvFile driver, shared by its source files only.
#include <string.h>

#include "diagnostics/debuglog/debuglog.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvfilestorage/nvfs_state.h"

#define NVFILE_LOG(level, ...) \
  debugLog(nvFileOperatingStateName(), level, __LINE__, __FILE__, __func__, __VA_ARGS__)

struct NvFileCell {
  NvRepository* repository;
};

struct NvFileOpen {
  NvFileCell* cell;
  uint8_t deviceLevel;
  NvRepoFile* file;
  uint32_t cachedLength;
  uint8_t createAllowed;
};

// The first occurrence of `from` (two characters) becomes `to`, in place.
inline void nvFileSwapFirst(char* name, const char* from, const char* to) {
  if (char* at = strstr(name, from)) memcpy(at, to, 2);
}

DmStatus ioctlFile(NvFileOpen* open, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t* count);
DmStatus ioctlDevice(NvFileOpen* open, uint32_t code, const void* in, uint32_t inLength, void* out,
                     uint32_t outLength, uint32_t* count);
