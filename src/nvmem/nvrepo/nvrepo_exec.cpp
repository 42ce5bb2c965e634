// Transaction execution: one change set over both partitions.
#include <string.h>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kmalloc.h"
#include "nvmem/nvrepo/nvrepo_int.h"

void repoDiscardStoredWrites(NvRepoFile* file) {
  while (kolistNode* node = kolistDeleteFirst(&file->storedWrites)) {
    auto* write = reinterpret_cast<NvRepoStoredWrite*>(node);
    kofree(write->data);
    kofree(write);
  }
  file->pendingCreate = 0;
}

static bool writeAt(FA_FILOWIO* fa, FaFile* handle, uint32_t offset, const void* data, uint32_t length,
                    uint32_t* written) {
  *written = 0;
  if (!fa->faFileSeek(handle, offset)) return false;
  return fa->faFileWrite(handle, data, length, written) && *written == length;
}

// One side: acquire, create when pending, the stored writes in order, the
// direct write, flush, release. Any failure skips the remaining writes: a
// partial pass must not be closed as complete.
static bool repoWriteStoredWrites(NvRepoFile* file, int sideIndex, const NvRepoDirectWrite* direct,
                                  uint32_t* directCount) {
  NvRepoSideRecord* side = &file->repo->sides[sideIndex];
  NvRepoFileSide* fileSide = &file->sides[sideIndex];
  FA_FILOWIO* fa = side->dir.fa;
  bool ok = side->acquire == nullptr || side->acquire();
  if (ok && file->pendingCreate) {
    fileSide->file = fa->faFileCreate(side->dir.listing, file->name);
    ok = fileSide->file != nullptr;
  }
  ok = ok && fileSide->file != nullptr;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&file->storedWrites)); ok && n != nullptr; n = kolistNext(n)) {
    auto* stored = reinterpret_cast<NvRepoStoredWrite*>(n);
    uint32_t written = 0;
    ok = writeAt(fa, fileSide->file, stored->offset, stored->data, stored->length, &written);
  }
  if (ok && direct != nullptr) {
    uint32_t written = 0;
    ok = writeAt(fa, fileSide->file, direct->offset, direct->data, direct->length, &written);
    if (directCount != nullptr) *directCount = written;
  }
  ok = ok && fa->faFileFlush(fileSide->file);
  if (side->release != nullptr) ok = side->release(ok) && ok;
  return ok;
}

bool repoExecuteTransaction(NvRepoFile* file, const NvRepoDirectWrite* direct, uint32_t* primaryCount) {
  if (primaryCount != nullptr) *primaryCount = 0;
  bool ok = repoWriteStoredWrites(file, 0, direct, primaryCount);
  // A failed primary stays marked open; writing the secondary now would
  // leave both sides closed and agreeing on a change that never completed.
  if (ok && file->repo->isDouble) ok = repoWriteStoredWrites(file, 1, direct, nullptr);
  repoDiscardStoredWrites(file);
  if (!ok) debugLog(NVREPO_LOG, 1, __LINE__, __FILE__, __func__, "repoWriteStoredWrites failed %p", (void*)file);
  if (ok && direct != nullptr) file->position = direct->offset + direct->length;
  return ok;
}
