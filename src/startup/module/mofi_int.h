#pragma once
// The module file handle record and its positioned transfers, shared by
// the files of the module file functions.
#include <stdint.h>

#include "kernel/rtk_object.h"
#include "startup/module/mofi.h"

struct MoFiHandle {
  int fd;
  uint8_t dirty;
  uint32_t mode;
  RtkIdent lock;
};

// The checksum engine's callbacks over a handle (user = the handle):
// seek from the start and transfer under the handle's lock; -1 when the
// seek does not land on the offset. A write sets dirty.
int32_t moFiTransferRead(void* handle, uint32_t offset, uint32_t length, void* buffer);
int32_t moFiTransferWrite(void* handle, uint32_t offset, uint32_t length, const void* buffer);

// Removes the file at `path`; false when it could not be removed.
bool moFiRemovePath(const char* path);
