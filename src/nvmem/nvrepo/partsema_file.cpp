// Reading and writing one partition semaphore file.
#include <string.h>

#include "nvmem/nvrepo/partsema.h"
#include "nvmem/nvrepo/partsema_image.h"

void partitionSemaRead(PartitionSema* sema) {
  sema->state = PartitionSemaState{0, 0, 0, 0};
  FaFile* file = sema->fa->faFileOpen(sema->root, PARTSEMA_FILE_NAME);
  if (file == nullptr) return;
  sema->state.exists = 1;
  uint8_t bytes[PARTSEMA_FILE_SIZE] = {};
  uint32_t count = 0;
  bool read = sema->fa->faFileRead(file, bytes, sizeof bytes, &count);
  bool closed = sema->fa->faFileClose(file);
  if (!read || !closed) return;
  PartitionSemaDecoded decoded = partitionSemaDecode(std::span<const uint8_t>(bytes, count));
  if (!decoded.valid) return;
  sema->state.valid = 1;
  sema->state.closed = decoded.closed;
  sema->state.counter = decoded.counter;
}

bool partitionSemaWrite(PartitionSema* sema, bool open, bool mayCreate) {
  PartitionSemaState& s = sema->state;
  s.closed = 1;
  s.exists = 0;
  if (open) {
    s.counter += 1;
    s.closed = 0;
  }
  FA_FILOWIO* fa = sema->fa;
  FaFile* file = fa->faFileOpen(sema->root, PARTSEMA_FILE_NAME);
  if (file == nullptr) {
    if (!mayCreate) return false;
    file = fa->faFileCreate(sema->root, PARTSEMA_FILE_NAME);
    if (file == nullptr) return false;
    if (!fa->faFileSetSize(file, PARTSEMA_FILE_SIZE)) {
      fa->faFileClose(file);
      return false;
    }
  }
  PartitionSemaImage image = partitionSemaEncode(open, s.counter);
  uint32_t count = 0;
  bool ok = fa->faFileSeek(file, 0) && fa->faFileWrite(file, &image, sizeof image, &count) &&
            count == sizeof image;
  // The semaphore must be on the medium before the data it guards is
  // touched, or a power failure could leave new data under an old 'C'.
  ok = ok && fa->faFileFlush(file);
  ok = fa->faFileClose(file) && ok;
  s.exists = 1;
  return ok;
}
