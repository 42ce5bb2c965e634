/*
 * Builds and tears down a repository and the records of its open files. Creation makes a public
 * handle with the operation table and a private record holding the lock, the open-file list and
 * one or two opened directories; a failure part-way uses the same record cleanup as a normal end.
 * A file record is made and listed by repoMakeFile, found again by name, and released in two
 * steps, partition files first and the record after.
 */
#include <string.h>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kmalloc.h"
#include "kernel/base/kores.h"
#include "kernel/rtk_lock.h"
#include "nvmem/nvrepo/nvrepo_int.h"

static kostrpart* namePart() {
  static kostrpart* part = nullptr;
  // A null answer is not kept as final, so the next call asks again.
  if (part == nullptr) part = koresGetStrPart("NV_REPO_BASE");
  return part;
}

static bool openSide(NvRepoSideRecord* side, const NvRepoSide* given, const char* directory) {
  side->dir.fa = given->fa;
  side->acquire = given->acquire;
  side->release = given->release;
  side->dir.listing = given->fa->faDirOpen(given->fa->context, directory);
  return side->dir.listing != nullptr;
}

// Also takes a half-built record: a side without a listing and a zero lock are skipped. Every part
// is tried even after a failure, and the record is freed either way.
static bool closeRecord(NvRepoRecord* repo) {
  bool ok = true;
  for (NvRepoSideRecord& side : repo->sides)
    if (side.dir.listing != nullptr) ok = side.dir.fa->faDirClose(side.dir.listing) && ok;
  if (repo->openFilesLock != 0) ok = RtkDeleteCriticalSection(repo->openFilesLock) == 0 && ok;
  kofree(repo);
  return ok;
}

NvRepository* nvRepoCreate(const NvRepoSide* primary, const NvRepoSide* secondary, const char* directory) {
  if (primary == nullptr || primary->fa == nullptr || directory == nullptr) return nullptr;
  if (secondary != nullptr && secondary->fa == nullptr) return nullptr;
  // Checked here so that repoMakeFile finds the partition ready for its names.
  if (namePart() == nullptr) return nullptr;
  auto* handle = static_cast<NvRepository*>(kmalloc(sizeof(NvRepository)));
  if (handle == nullptr) return nullptr;
  auto* repo = static_cast<NvRepoRecord*>(kmalloc(sizeof(NvRepoRecord)));
  if (repo == nullptr) {
    debugLog(NVREPO_LOG, 1, __LINE__, __FILE__, __func__, "repoCreate failed %s", directory);
    kofree(handle);
    return nullptr;
  }
  // The cleanup relies on these zeros to tell what was never opened.
  memset(repo, 0, sizeof *repo);
  kolistHeadInit(&repo->openFiles);
  repo->handle = handle;
  bool ok = RtkCreateCriticalSection(nullptr, &repo->openFilesLock) == 0;
  if (!ok) repo->openFilesLock = 0;
  ok = ok && openSide(&repo->sides[0], primary, directory);
  if (ok && secondary != nullptr) {
    repo->isDouble = true;
    ok = openSide(&repo->sides[1], secondary, directory);
  }
  if (!ok) {
    debugLog(NVREPO_LOG, 1, __LINE__, __FILE__, __func__, "repoCreate failed %s", directory);
    closeRecord(repo);
    kofree(handle);
    return nullptr;
  }
  *handle = NvRepository{repo,
                         nvRepoFirstFileName,
                         nvRepoNextFileName,
                         nvRepoDeleteFile,
                         nvRepoInfo,
                         nvRepoFileCreate,
                         nvRepoFileOpen,
                         nvRepoFileGetSize,
                         nvRepoFileSetSize,
                         nvRepoFileSeek,
                         nvRepoFileRead,
                         nvRepoFileWrite,
                         nvRepoFileTransactionStart,
                         nvRepoFileTransactionFinish,
                         nvRepoFileClose};
  return handle;
}

bool nvRepoDestroy(NvRepository* repository) {
  if (repository == nullptr) return false;
  NvRepoRecord* repo = repository->record;
  // Files still open belong to nobody once the repository goes.
  bool ok = true;
  while (kolistNode* node = kolistDeleteFirst(&repo->openFiles)) {
    auto* file = reinterpret_cast<NvRepoFile*>(node);
    ok = repoCloseSideFiles(file) && ok;
    repoFreeFile(file);
  }
  // The record goes after the files, because repoFreeFile enters the lock that closeRecord
  // deletes.
  ok = closeRecord(repo) && ok;
  kofree(repository);
  return ok;
}

// Null when no open file has exactly this name, letter case included. The pointer is used after
// the lock is released, so the caller must see that the file is not freed meanwhile.
NvRepoFile* repoFindOpenFile(NvRepoRecord* repo, const char* name) {
  NvRepoFile* found = nullptr;
  RtkEnterCriticalSection(repo->openFilesLock);
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&repo->openFiles)); n != nullptr; n = kolistNext(n)) {
    auto* file = reinterpret_cast<NvRepoFile*>(n);
    if (strcmp(file->name, name) == 0) {
      found = file;
      break;
    }
  }
  RtkLeaveCriticalSection(repo->openFilesLock);
  return found;
}

NvRepoFile* repoMakeFile(NvRepoRecord* repo, const char* name) {
  auto* file = static_cast<NvRepoFile*>(kmalloc(sizeof(NvRepoFile)));
  if (file == nullptr) return nullptr;
  memset(file, 0, sizeof *file);
  file->name = kostrpartAlloc(namePart(), name);
  if (file->name == nullptr) {
    kofree(file);
    return nullptr;
  }
  kolistNodeInit(&file->node);
  kolistHeadInit(&file->storedWrites);
  file->repo = repo;
  // Only the sides in use get a directory. Their partition files start null and are left to the
  // caller to open.
  for (int i = 0; i < nvRepoSideCount(repo); ++i) file->sides[i].dir = &repo->sides[i].dir;
  RtkEnterCriticalSection(repo->openFilesLock);
  // Listed last, so that a search never meets a record without its name.
  kolistInsertPrev(kolistEnd(&repo->openFiles), &file->node);
  RtkLeaveCriticalSection(repo->openFilesLock);
  return file;
}

bool repoCloseSideFiles(NvRepoFile* file) {
  bool ok = true;
  for (int i = 0; i < nvRepoSideCount(file->repo); ++i) {
    NvRepoFileSide* side = &file->sides[i];
    if (side->file != nullptr) ok = side->dir->fa->faFileClose(side->file) && ok;
    // Cleared even when the close failed, so a second call does not close the same file again.
    side->file = nullptr;
  }
  return ok;
}

// Unlinks (when listed) and frees the record with its stored writes; open
// partition files are the caller's to close first.
void repoFreeFile(NvRepoFile* file) {
  NvRepoRecord* repo = file->repo;
  RtkEnterCriticalSection(repo->openFilesLock);
  kolistDelete(&file->node);
  RtkLeaveCriticalSection(repo->openFilesLock);
  // The stored writes hang on the record, so they go before it.
  repoDiscardStoredWrites(file);
  kostrpartFree(namePart(), file->name);
  kofree(file);
}
