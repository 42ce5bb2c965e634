// Repository-wide operations: the name listing, deletion and capacity.
#include <string.h>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kostr.h"
#include "nvmem/nvrepo/nvrepo_int.h"

// A name that does not fit together with its terminator ends the iteration: current becomes null,
// so nvRepoNextFileName keeps returning false until nvRepoFirstFileName starts over. With size 8,
// a name of 7 characters is copied and one of 8 stops the listing.
static bool copyCurrentName(NvRepoDir* dir, char* buffer, uint32_t size) {
  if (dir->current == nullptr) return false;
  const char* name = dir->fa->faDirFileName(dir->current);
  if (name == nullptr || buffer == nullptr || strlen(name) >= size) {
    dir->current = nullptr;
    return false;
  }
  kostrlcpy(buffer, name, size);
  return true;
}

bool nvRepoFirstFileName(NvRepoRecord* repo, char* buffer, uint32_t size) {
  if (repo == nullptr) return false;
  NvRepoDir* dir = &repo->sides[0].dir;
  dir->current = dir->fa->faDirFirstFile(dir->listing);
  return copyCurrentName(dir, buffer, size);
}

bool nvRepoNextFileName(NvRepoRecord* repo, char* buffer, uint32_t size) {
  if (repo == nullptr) return false;
  NvRepoDir* dir = &repo->sides[0].dir;
  if (dir->current == nullptr) return false;
  dir->current = dir->fa->faDirNextFile(dir->current);
  return copyCurrentName(dir, buffer, size);
}

static bool listed(NvRepoDir* dir, const char* name) {
  // Walks with its own cursor, so a name iteration in progress keeps its place in dir->current.
  for (FaDirEntry* e = dir->fa->faDirFirstFile(dir->listing); e != nullptr; e = dir->fa->faDirNextFile(e))
    if (strcmp(dir->fa->faDirFileName(e), name) == 0) return true;
  return false;
}

static bool deleteOnSide(NvRepoSideRecord* side, const char* name) {
  // The name iteration must not keep an entry that is about to be freed.
  if (side->dir.current != nullptr && strcmp(side->dir.fa->faDirFileName(side->dir.current), name) == 0)
    side->dir.current = nullptr;
  bool ok = side->acquire == nullptr || side->acquire();
  ok = ok && side->dir.fa->faDirDeleteEntryByName(side->dir.listing, name);
  // The release hook gets the outcome so far and runs even when acquire or the deletion failed. It
  // stands left of the && so that a false ok cannot skip it.
  if (side->release != nullptr) ok = side->release(ok) && ok;
  return ok;
}

bool nvRepoDeleteFile(NvRepoRecord* repo, const char* name) {
  if (repo == nullptr || name == nullptr) return false;
  NvRepoFile* open = repoFindOpenFile(repo, name);
  bool ok = true;
  // A file pending creation exists only as stored writes, so dropping them is the whole deletion
  // and no acquire hook runs.
  if (open != nullptr && open->pendingCreate) {
    repoDiscardStoredWrites(open);
  } else if (!listed(&repo->sides[0].dir, name)) {
    // Nothing to delete: refusing here keeps a change set that could only
    // fail from marking the primary as being written.
    ok = false;
  } else {
    ok = deleteOnSide(&repo->sides[0], name);
    if (ok && repo->isDouble) ok = deleteOnSide(&repo->sides[1], name);
  }
  // This happens even when the deletion failed, so a caller must not use its NvRepoFile for this
  // name afterwards.
  if (open != nullptr) {
    repoCloseSideFiles(open);
    repoFreeFile(open);
  }
  if (!ok) debugLog(NVREPO_LOG, 1, __LINE__, __FILE__, __func__, "repoDeleteFile failed %p %s", (void*)repo, name);
  return ok;
}

bool nvRepoInfo(NvRepoRecord* repo, uint64_t* first, uint64_t* second) {
  if (repo == nullptr || first == nullptr || second == nullptr) return false;
  bool ok = true;
  for (int i = 0; ok && i < nvRepoSideCount(repo); ++i) {
    FA_FILOWIO* fa = repo->sides[i].dir.fa;
    uint64_t a = 0, b = 0;
    ok = fa->faDeviceInfo(fa->context, &a, &b);
    // The minimums are independent: sides reporting (100, 40) and (80, 60) give 80 and 40. The
    // outputs count only when the result is true.
    if (i == 0 || a < *first) *first = a;
    if (i == 0 || b < *second) *second = b;
  }
  if (!ok) debugLog(NVREPO_LOG, 1, __LINE__, __FILE__, __func__, "repoInfo failed %p", (void*)repo);
  return ok;
}
