// Open files of the base repository and their transactions.
#include <string.h>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kmalloc.h"
#include "nvmem/nvrepo/nvrepo_int.h"

#define LOG(...) debugLog(NVREPO_LOG, 1, __LINE__, __FILE__, __func__, __VA_ARGS__)

NvRepoFile* nvRepoFileOpen(NvRepoRecord* repo, const char* name) {
  if (repo == nullptr || name == nullptr) return nullptr;
  // A name has one open record, so a second open is refused. A file pending creation is the
  // exception: its existing record is handed out again, with its stored writes and position.
  if (NvRepoFile* open = repoFindOpenFile(repo, name)) return open->pendingCreate ? open : nullptr;
  NvRepoFile* file = repoMakeFile(repo, name);
  bool ok = file != nullptr;
  // A double repository needs the file on both sides. If only the primary has it, the primary
  // handle opened here is closed again below and the open fails.
  for (int i = 0; ok && i < nvRepoSideCount(repo); ++i) {
    NvRepoDir* dir = &repo->sides[i].dir;
    file->sides[i].file = dir->fa->faFileOpen(dir->listing, name);
    ok = file->sides[i].file != nullptr;
  }
  if (!ok) {
    if (file != nullptr) {
      repoCloseSideFiles(file);
      repoFreeFile(file);
    }
    LOG("repoFileOpen failed %p %s", (void*)repo, name);
    return nullptr;
  }
  return file;
}

NvRepoFile* nvRepoFileCreate(NvRepoRecord* repo, const char* name) {
  if (repo == nullptr || name == nullptr || repoFindOpenFile(repo, name) != nullptr) return nullptr;
  NvRepoFile* file = repoMakeFile(repo, name);
  if (file == nullptr) {
    LOG("repoFileCreate failed %p %s", (void*)repo, name);
    return nullptr;
  }
  // Creation touches no partition yet. pendingCreate makes the first executed change set create
  // the file on each side, and transactionActive makes writes collect in memory until then.
  file->pendingCreate = 1;
  file->transactionActive = 1;
  return file;
}

bool nvRepoFileGetSize(NvRepoFile* file, uint32_t* size) {
  if (file == nullptr || size == nullptr) return false;
  *size = 0;
  // Size 0 is reported here whatever size was declared or data stored.
  if (file->pendingCreate) return true;
  NvRepoFileSide* primary = &file->sides[0];
  if (primary->file != nullptr && primary->dir->fa->faFileGetSize(primary->file, size)) return true;
  LOG("repoFileGetSize failed %p %d", (void*)file, (int)*size);
  return false;
}

bool nvRepoFileSetSize(NvRepoFile* file, uint32_t size) {
  if (file == nullptr) return false;
  bool ok = true;
  if (file->pendingCreate) {
    uint64_t first = 0, second = 0;
    ok = nvRepoInfo(file->repo, &first, &second);
    // For a pending file the size is only a declaration, kept even when the capacity check fails;
    // nvRepoFileWrite compares it with the write length to recognise a file written in one call.
    file->declaredSize = size;
    ok = ok && second >= size;
  } else {
    for (int i = 0; i < nvRepoSideCount(file->repo); ++i) {
      NvRepoFileSide* side = &file->sides[i];
      // The previous ok comes last so that a failure on the primary does not skip the secondary.
      ok = side->file != nullptr && side->dir->fa->faFileSetSize(side->file, size) && ok;
    }
  }
  if (!ok) LOG("repoFileSetSize failed %p %d", (void*)file, (int)size);
  return ok;
}

bool nvRepoFileSeek(NvRepoFile* file, uint32_t offset) {
  if (file == nullptr) return false;
  bool ok = true;
  // A pending file has no side handles, so only position moves. Seeking beyond the stored data is
  // accepted and can leave a gap, which readPending stops at.
  if (!file->pendingCreate) {
    for (int i = 0; i < nvRepoSideCount(file->repo); ++i) {
      NvRepoFileSide* side = &file->sides[i];
      ok = side->file != nullptr && side->dir->fa->faFileSeek(side->file, offset) && ok;
    }
  }
  if (!ok) {
    LOG("repoFileSeek failed %p %d", (void*)file, (int)offset);
    return false;
  }
  file->position = offset;
  return true;
}

// Bytes from the stored writes, later writes over earlier ones. Only the
// run that the writes cover without a gap from the position counts: bytes
// beyond a gap were never written and must not be handed out as data.
static uint32_t readPending(NvRepoFile* file, uint8_t* buffer, uint32_t length) {
  // 64-bit bounds keep a position near the top of uint32_t from wrapping when the length is added.
  uint64_t start = file->position, end = start + length;
  kolistNode* head = kolistHeadAsNode(&file->storedWrites);
  for (kolistNode* n = kolistNext(head); n != nullptr; n = kolistNext(n)) {
    auto* w = reinterpret_cast<NvRepoStoredWrite*>(n);
    uint64_t from = w->offset > start ? w->offset : start;
    uint64_t to = (uint64_t)w->offset + w->length < end ? (uint64_t)w->offset + w->length : end;
    // Copies the overlap of the write and the requested window. For a 20-byte read at position 10,
    // a write of 10 bytes at offset 5 overlaps from 10 to 15, so 5 bytes go from w->data + 5 to
    // the start of the buffer. Bytes beyond a gap may be copied too; only the returned count
    // excludes them.
    if (from < to) memcpy(buffer + (from - start), w->data + (from - w->offset), (size_t)(to - from));
  }
  uint64_t covered = start;
  // One pass is not enough when writes were stored out of offset order. For a 20-byte read at 0
  // with writes covering 8 to 12 and then 0 to 8, the first pass reaches 8, the second 12, and the
  // third finds no growth, so 12 is returned.
  for (bool grew = true; grew && covered < end;) {
    grew = false;
    for (kolistNode* n = kolistNext(head); n != nullptr; n = kolistNext(n)) {
      auto* w = reinterpret_cast<NvRepoStoredWrite*>(n);
      uint64_t wEnd = (uint64_t)w->offset + w->length;
      if (w->offset <= covered && wEnd > covered) {
        covered = wEnd < end ? wEnd : end;
        grew = true;
      }
    }
  }
  return (uint32_t)(covered - start);
}

bool nvRepoFileRead(NvRepoFile* file, void* buffer, uint32_t length, uint32_t* count) {
  if (file == nullptr || buffer == nullptr || count == nullptr) return false;
  *count = 0;
  if (file->pendingCreate) {
    *count = readPending(file, static_cast<uint8_t*>(buffer), length);
  } else {
    // Only the primary is read, and writes stored by a running transaction on an existing file are
    // not merged in.
    NvRepoFileSide* primary = &file->sides[0];
    if (primary->file == nullptr || !primary->dir->fa->faFileRead(primary->file, buffer, length, count)) {
      LOG("repoFileRead failed %p %p %d %d", (void*)file, buffer, (int)length, (int)*count);
      return false;
    }
  }
  file->position += *count;
  return true;
}

static bool repoStoreWrite(NvRepoFile* file, const void* data, uint32_t length) {
  auto* stored = static_cast<NvRepoStoredWrite*>(kmalloc(sizeof(NvRepoStoredWrite)));
  // A zero length still asks for one byte, so a null result can be treated as a failed allocation.
  uint8_t* copy = static_cast<uint8_t*>(kmalloc(length != 0 ? length : 1));
  if (stored == nullptr || copy == nullptr) {
    kofree(stored);
    kofree(copy);
    LOG("repoStoreWrite failed %p %p %d %d", (void*)file, data, (int)length, 0);
    return false;
  }
  memcpy(copy, data, length);
  kolistNodeInit(&stored->node);
  stored->offset = file->position;
  stored->data = copy;
  stored->length = length;
  // Call order must be kept: readPending and the replay in repoWriteStoredWrites both let a later
  // write win over an earlier one.
  kolistInsertPrev(kolistEnd(&file->storedWrites), &stored->node);
  file->position += length;
  return true;
}

bool nvRepoFileWrite(NvRepoFile* file, const void* data, uint32_t length, uint32_t* count) {
  if (file == nullptr || data == nullptr || count == nullptr) return false;
  *count = 0;
  bool ok;
  // A new file written completely in one call is executed at once, without a copy in memory. With
  // 100 declared, a first write of 100 bytes goes direct while one of 60 is stored.
  // transactionActive stays set either way.
  bool wholeNewFile = file->pendingCreate && file->position == 0 && file->declaredSize != 0 &&
                      length == file->declaredSize;
  if (!file->transactionActive || wholeNewFile) {
    NvRepoDirectWrite direct = {file->position, data, length};
    ok = repoExecuteTransaction(file, &direct, count);
  } else {
    ok = repoStoreWrite(file, data, length);
    // This counts bytes accepted into memory; whether they reach the partitions shows only when
    // the transaction is executed.
    if (ok) *count = length;
  }
  if (!ok) LOG("repoFileWrite failed %p %p %d %d", (void*)file, data, (int)length, (int)*count);
  return ok;
}

bool nvRepoFileTransactionStart(NvRepoFile* file) {
  if (file == nullptr) return false;
  // Transactions do not nest, and a file from nvRepoFileCreate already has one running.
  if (file->transactionActive) {
    LOG("repoFileTransActionStart failed %p", (void*)file);
    return false;
  }
  file->transactionActive = 1;
  return true;
}

static bool pendingAndEmpty(NvRepoFile* file) { return file->pendingCreate && kolistIsEmpty(&file->storedWrites); }

bool nvRepoFileTransactionFinish(NvRepoFile* file) {
  if (file == nullptr) return false;
  if (!file->transactionActive) {
    LOG("repoFileTransActionFinish failed %p", (void*)file);
    return false;
  }
  // An empty new file never reaches the partitions.
  if (pendingAndEmpty(file)) return true;
  bool ok = repoExecuteTransaction(file, nullptr, nullptr);
  // The transaction ends even on failure. repoExecuteTransaction has dropped the stored writes by
  // then, so finishing again cannot retry them.
  file->transactionActive = 0;
  if (!ok) LOG("repoFileTransActionFinish failed %p", (void*)file);
  return ok;
}

bool nvRepoFileClose(NvRepoFile* file) {
  if (file == nullptr) return false;
  if (file->transactionActive) {
    // Stays listed and pending: a later open of the name gets it back.
    if (pendingAndEmpty(file)) return true;
    bool executed = repoExecuteTransaction(file, nullptr, nullptr);
    file->transactionActive = 0;
    // The record and its handles survive this failure. As transactionActive is now 0, a second
    // close goes straight to releasing them, without the lost writes.
    if (!executed) {
      LOG("repoFileClose failed %p", (void*)file);
      return false;
    }
  }
  bool ok = true;
  ok = repoCloseSideFiles(file) && ok;
  // Unlike the failure above, a side that fails to close still costs the caller the record.
  repoFreeFile(file);
  if (!ok) LOG("repoFileClose failed %p", (void*)file);
  return ok;
}
