#pragma once
// Start-up check and repair of the two partitions: compare the tree of the
// partition that holds the consistent data (source) with the other one
// (target), list every difference, check that they fit the semaphores'
// verdict, make the target equal to the source, and report it in the debug
// log and the system logbook (26261 repaired, 26262 not repaired).
//
// Runs once in the start-up task before any repository exists; the walk
// keeps no state between calls and takes no locks.
#include <stdint.h>

#include "kernel/base/kolist.h"
#include "nvmem/nvfile/fa_filowio.h"
#include "nvmem/nvrepo/partsema_verdict.h"

enum NvBlockDiffKind {
  NVDIFF_ONLY_SOURCE = 0,  // copy to the target
  NVDIFF_ONLY_TARGET = 1,  // delete on the target
  NVDIFF_DIFFERENT = 2,    // delete on the target, then copy
};

enum { NVCHECK_EV_REPAIRED = 26261, NVCHECK_EV_NOT_REPAIRED = 26262 };

struct NvBlockDiff {
  kolistNode node;
  FA_FILOWIO* source;
  FA_FILOWIO* target;
  const char* path;  // relative to the device root, "" for the root
  const char* name;
  NvBlockDiffKind kind;
};

// True to leave the file out of the comparison.
typedef bool (*NvCheckFilter)(const char* path, const char* name);

// The semaphore file in the root is never a difference.
bool nvCheckSemaphoreFilter(const char* path, const char* name);

// Appends one NvBlockDiff per differing file to `diffs` (in the order found)
// and answers whether every listing, open, size and read worked.
bool partitionCompare(FA_FILOWIO* source, FA_FILOWIO* target, kolistHead* diffs, NvCheckFilter filter);
bool partitionRepair(kolistHead* diffs);
// Frees the differences; false when a name could not be released.
bool nvBlockDiffListFree(kolistHead* diffs);
// `diffs` null: the verdict allowed no repair at all.
void logRepair(bool success, int verdict, kolistHead* diffs);

// The step of the start-up: compare and repair as the verdict says.
bool checkAndRepairNvBlocks(PartitionSemaVerdict verdict, FA_FILOWIO* primary, FA_FILOWIO* secondary);
