/*
 * Picks the lock steps for each side and leaves the work to the base repository: semaphores per
 * partition for two sides, one shared lock for a single side.
 */
#include "nvmem/nvrepo/nvdoublerepo.h"

#include "kernel/rtk_lock.h"
#include "nvmem/nvrepo/partsema.h"

NvRepository* nvDoubleRepoCreate(FA_FILOWIO* primary, FA_FILOWIO* secondary, const char* directory) {
  if (primary == nullptr || secondary == nullptr || directory == nullptr) return nullptr;
  NvRepoSide p = {primary, AcquirePrimary, ReleasePrimary};
  NvRepoSide s = {secondary, AcquireSecondary, ReleaseSecondary};
  return nvRepoCreate(&p, &s, directory);
}

bool nvDoubleRepoDestroy(NvRepository* repository) { return nvRepoDestroy(repository); }

// Created by the first single repository and kept for later ones; 0 means not created yet.
static RtkIdent singleLock = 0;

static bool acquireSingle() { return RtkEnterCriticalSection(singleLock) == 0; }
// The pass result is ignored: a plain lock keeps no mark.
static bool releaseSingle(bool) { return RtkLeaveCriticalSection(singleLock) == 0; }

NvRepository* nvSingleRepoCreate(FA_FILOWIO* primary, const char* directory) {
  if (singleLock == 0 && RtkCreateCriticalSection("singleRepo", &singleLock) != 0) {
    singleLock = 0;
    return nullptr;
  }
  NvRepoSide p = {primary, acquireSingle, releaseSingle};
  return nvRepoCreate(&p, nullptr, directory);
}

bool nvSingleRepoDestroy(NvRepository* repository) { return nvRepoDestroy(repository); }

bool nvFileStorageIsDoubleRepo(void) { return true; }
