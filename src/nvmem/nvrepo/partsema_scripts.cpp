// Outside changes of a semaphore file, so that test and service modules can
// make the next start see a damaged or interrupted partition.
#include "nvmem/nvrepo/partsema.h"
#include "nvmem/nvrepo/partsema_image.h"

static bool readClosed(PartitionSema* sema) {
  if (sema == nullptr || sema->root == nullptr) return false;
  partitionSemaRead(sema);
  return sema->state.exists && sema->state.valid && sema->state.closed;
}

void partitionSemaIncrementChangeset(PartitionSema* sema) {
  if (!readClosed(sema)) return;
  sema->state.counter += 1;
  partitionSemaWrite(sema, false, false);
}

void partitionSemaInvalidate(PartitionSema* sema) {
  if (!readClosed(sema)) return;
  FA_FILOWIO* fa = sema->fa;
  FaFile* file = fa->faFileOpen(sema->root, PARTSEMA_FILE_NAME);
  if (file == nullptr) return;
  uint8_t bytes[PARTSEMA_FILE_SIZE];
  uint32_t count = 0;
  if (fa->faFileRead(file, bytes, sizeof bytes, &count) && count == sizeof bytes) {
    bytes[12] += 1;
    fa->faFileSeek(file, 0) && fa->faFileWrite(file, bytes, sizeof bytes, &count);
  }
  fa->faFileClose(file);
}

void partitionSemaRemove(PartitionSema* sema) {
  if (!readClosed(sema)) return;
  sema->fa->faDirDeleteEntryByName(sema->root, PARTSEMA_FILE_NAME);
}

void partitionSemaSetOpen(PartitionSema* sema) {
  if (!readClosed(sema)) return;
  // partitionSemaWrite adds the one for an open write itself.
  if (sema->state.counter != 0) sema->state.counter -= 1;
  partitionSemaWrite(sema, true, false);
}
