/*
 * Turns a partition number, directory and file name into a host path and queues a removal or a
 * replacement of that file. Replacement data is first written whole to a staging file under the
 * system partition, and only the two paths go into the queue.
 */
#include "nvmem/nvfilestorage/nvfs_scripts.h"

#include <stdio.h>

#include "kernel/base/kodir.h"
#include "kernel/base/kopath.h"
#include "kernel/fdisk.h"
#include "nvmem/kopas.h"

#define NVFS_SCRIPT_PATH 256u

static const char* partitionName(uint32_t partition) {
  return partition == 0 ? "RPSHD" : partition == 1 ? "RPSHDS" : nullptr;
}

// Partition 1 with "dev" and "item" gives root/RPSHDS/dev/item. Number 2 also picks the second
// root, but its null name refuses it. The path buffer must hold NVFS_SCRIPT_PATH bytes.
static bool targetPath(uint32_t partition, const char* directory, const char* fileName, char* path) {
  const char* name = partitionName(partition);
  const char* root = partition == 0 ? fdiskGetPartition0Path() : fdiskGetPartition1Path();
  return name != nullptr && root != nullptr && directory != nullptr && fileName != nullptr &&
         koPathBuild(path, NVFS_SCRIPT_PATH, '/', root, name, directory, fileName, nullptr) >= 0;
}

bool kopasNvBlockScriptRemove(uint32_t partition, const char* directory, const char* fileName) {
  char target[NVFS_SCRIPT_PATH];
  return targetPath(partition, directory, fileName, target) &&
         kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, target, nullptr);
}

bool kopasNvBlockScriptWrite(uint32_t partition, const char* directory, const char* fileName, const void* data,
                             uint32_t length) {
  char target[NVFS_SCRIPT_PATH], staged[NVFS_SCRIPT_PATH], stagedName[NVFS_SCRIPT_PATH];
  const char* systemRoot = fdiskGetSystemPartitionPath();
  if (!targetPath(partition, directory, fileName, target) || systemRoot == nullptr || (data == nullptr && length != 0))
    return false;
  int n = snprintf(stagedName, sizeof stagedName, "%s_%s_%s", partitionName(partition), directory, fileName);
  if (n < 0 || (size_t)n >= sizeof stagedName ||
      koPathBuild(staged, sizeof staged, '/', systemRoot, KOPAS_DIR, stagedName, nullptr) < 0 ||
      kodirMakePath(staged, 0) != 0)
    return false;
  FILE* file = fopen(staged, "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(data, 1, length, file) == length;
  // The file is closed even after a short write, and the close counts because buffered bytes may
  // fail only then.
  ok = fclose(file) == 0 && ok;
  return ok && kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_WRITE, target, staged);
}
