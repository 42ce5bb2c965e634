#pragma once
// The repositories of the NV file storage: the double repository keeps a
// device's items on the primary and the secondary partition under the
// partition semaphores; the single repository keeps them on one partition
// under the plain lock "singleRepo".
#include "nvmem/nvrepo/nvrepo.h"

NvRepository* nvDoubleRepoCreate(FA_FILOWIO* primary, FA_FILOWIO* secondary, const char* directory);
bool nvDoubleRepoDestroy(NvRepository* repository);
NvRepository* nvSingleRepoCreate(FA_FILOWIO* primary, const char* directory);
bool nvSingleRepoDestroy(NvRepository* repository);

// Whether the NV file storage keeps two partitions: it does.
bool nvFileStorageIsDoubleRepo(void);
