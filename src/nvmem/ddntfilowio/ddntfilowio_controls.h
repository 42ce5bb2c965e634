#pragma once
// The device controls of the host-file driver, one function each; the
// table in ddntfilowio_controls.cpp says which handle kind each needs.
#include "nvmem/ddntfilowio/ddntfilowio_int.h"

#define FI_CONTROL(name) \
  DmStatus name(FiHandle* handle, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* count)

FI_CONTROL(fiCtlFileSize);
FI_CONTROL(fiCtlCheckRoom);
FI_CONTROL(fiCtlSeek);
FI_CONTROL(fiCtlStatus);
FI_CONTROL(fiCtlDelete);
FI_CONTROL(fiCtlUnavailable);
FI_CONTROL(fiCtlRemoveDir);
FI_CONTROL(fiCtlCopyFile);
FI_CONTROL(fiCtlCopyDir);
FI_CONTROL(fiCtlCount);
FI_CONTROL(fiCtlRenameDir);
FI_CONTROL(fiCtlRenameFile);
FI_CONTROL(fiCtlSetAttributes);
FI_CONTROL(fiCtlGetAttributes);
FI_CONTROL(fiCtlSpace);
FI_CONTROL(fiCtlFind);
FI_CONTROL(fiCtlNextEntry);
FI_CONTROL(fiCtlHandle);
FI_CONTROL(fiCtlSetLength);
FI_CONTROL(fiCtlFlush);
FI_CONTROL(fiCtlVolumeLabel);
FI_CONTROL(fiCtlVolumeSerial);
