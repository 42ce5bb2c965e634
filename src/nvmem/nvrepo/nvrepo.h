#pragma once
// Base repository: the data items of one NV file storage device as files of
// one directory, on one partition or mirrored on a primary and a secondary
// partition. Each open file has a transaction: writes inside it are held in
// memory and reach the partitions when it finishes or the file closes, the
// primary first, then the secondary, each pass bracketed by the creator's
// acquire and release steps (the partition semaphores of the double
// repository, a plain lock in single mode). A file holds exactly the bytes
// its user wrote; the repository adds no header.
//
// Users reach the operations through the table; the slot order is part of
// the interface. Operations on one open file are not locked (the user
// serialises them); the open-file list has a lock of its own.
//
// A pass that fails stops the change set: the secondary is not touched, and
// the side's release step is told so that its semaphore stays open and the
// next start repairs that side from the other one.
#include <stdint.h>

#include "nvmem/nvfile/fa_filowio.h"

struct NvRepoRecord;
struct NvRepoFile;

struct NvRepository {
  NvRepoRecord* record;
  bool (*nvRepoFirstFileName)(NvRepoRecord* repo, char* buffer, uint32_t size);
  bool (*nvRepoNextFileName)(NvRepoRecord* repo, char* buffer, uint32_t size);
  bool (*nvRepoDeleteFile)(NvRepoRecord* repo, const char* name);
  bool (*nvRepoInfo)(NvRepoRecord* repo, uint64_t* first, uint64_t* second);
  NvRepoFile* (*nvRepoFileCreate)(NvRepoRecord* repo, const char* name);
  NvRepoFile* (*nvRepoFileOpen)(NvRepoRecord* repo, const char* name);
  bool (*nvRepoFileGetSize)(NvRepoFile* file, uint32_t* size);
  bool (*nvRepoFileSetSize)(NvRepoFile* file, uint32_t size);
  bool (*nvRepoFileSeek)(NvRepoFile* file, uint32_t offset);
  bool (*nvRepoFileRead)(NvRepoFile* file, void* buffer, uint32_t length, uint32_t* count);
  bool (*nvRepoFileWrite)(NvRepoFile* file, const void* data, uint32_t length, uint32_t* count);
  bool (*nvRepoFileTransactionStart)(NvRepoFile* file);
  bool (*nvRepoFileTransactionFinish)(NvRepoFile* file);
  bool (*nvRepoFileClose)(NvRepoFile* file);
};

// Acquire runs before a side is written. Release runs after it with
// passSucceeded false when the acquire or any write of the pass failed; it
// then must leave the side marked as being written. Both answer success.
typedef bool (*NvRepoAcquireFn)(void);
typedef bool (*NvRepoReleaseFn)(bool passSucceeded);

struct NvRepoSide {
  FA_FILOWIO* fa;
  NvRepoAcquireFn acquire;
  NvRepoReleaseFn release;
};

// `secondary` null: single mode. The directory is created when missing.
NvRepository* nvRepoCreate(const NvRepoSide* primary, const NvRepoSide* secondary, const char* directory);
bool nvRepoDestroy(NvRepository* repository);
