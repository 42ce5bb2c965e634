#pragma once
// Records of the base repository, shared by its source files only.
#include <stdint.h>

#include "kernel/base/kolist.h"
#include "kernel/rtk_object.h"
#include "nvmem/nvrepo/nvrepo.h"

#define NVREPO_LOG "SafeModSys"

struct NvRepoDir {
  FA_FILOWIO* fa;
  FaDirListing* listing;
  FaDirEntry* current;  // of the name iteration (primary only)
};

struct NvRepoSideRecord {
  NvRepoDir dir;
  NvRepoAcquireFn acquire;
  NvRepoReleaseFn release;
};

struct NvRepoRecord {
  NvRepoSideRecord sides[2];  // primary, secondary
  bool isDouble;
  kolistHead openFiles;
  RtkIdent openFilesLock;
  NvRepository* handle;
};

struct NvRepoFileSide {
  NvRepoDir* dir;
  FaFile* file;  // null while the file is pending creation
};

struct NvRepoStoredWrite {
  kolistNode node;
  uint32_t offset;
  uint8_t* data;
  uint32_t length;
};

struct NvRepoFile {
  kolistNode node;
  NvRepoRecord* repo;
  const char* name;  // shared string of "NV_REPO_BASE"
  NvRepoFileSide sides[2];
  uint32_t declaredSize;
  uint32_t position;
  uint8_t pendingCreate;
  uint8_t transactionActive;
  kolistHead storedWrites;
};
static_assert(offsetof(NvRepoFile, node) == 0, "the list node is the record");
static_assert(offsetof(NvRepoStoredWrite, node) == 0, "the list node is the record");

// A direct write goes through with the stored writes in the same change set.
struct NvRepoDirectWrite {
  uint32_t offset;
  const void* data;
  uint32_t length;
};

inline int nvRepoSideCount(const NvRepoRecord* repo) { return repo->isDouble ? 2 : 1; }

NvRepoFile* repoFindOpenFile(NvRepoRecord* repo, const char* name);
NvRepoFile* repoMakeFile(NvRepoRecord* repo, const char* name);
void repoFreeFile(NvRepoFile* file);
bool repoCloseSideFiles(NvRepoFile* file);
void repoDiscardStoredWrites(NvRepoFile* file);
// Both partitions, primary first; *primaryCount (may be null) gets the bytes
// of the direct write that reached the primary.
bool repoExecuteTransaction(NvRepoFile* file, const NvRepoDirectWrite* direct, uint32_t* primaryCount);

bool nvRepoFirstFileName(NvRepoRecord* repo, char* buffer, uint32_t size);
bool nvRepoNextFileName(NvRepoRecord* repo, char* buffer, uint32_t size);
bool nvRepoDeleteFile(NvRepoRecord* repo, const char* name);
bool nvRepoInfo(NvRepoRecord* repo, uint64_t* first, uint64_t* second);
NvRepoFile* nvRepoFileCreate(NvRepoRecord* repo, const char* name);
NvRepoFile* nvRepoFileOpen(NvRepoRecord* repo, const char* name);
bool nvRepoFileGetSize(NvRepoFile* file, uint32_t* size);
bool nvRepoFileSetSize(NvRepoFile* file, uint32_t size);
bool nvRepoFileSeek(NvRepoFile* file, uint32_t offset);
bool nvRepoFileRead(NvRepoFile* file, void* buffer, uint32_t length, uint32_t* count);
bool nvRepoFileWrite(NvRepoFile* file, const void* data, uint32_t length, uint32_t* count);
bool nvRepoFileTransactionStart(NvRepoFile* file);
bool nvRepoFileTransactionFinish(NvRepoFile* file);
bool nvRepoFileClose(NvRepoFile* file);
