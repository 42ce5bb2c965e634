/*
 * Queues file system destruction and forced checks as entries of the fdisk script and runs that
 * script on request, after turning a partition kind into its path.
 */
#include <cstring>

#include "kernel/fdisk.h"
#include "nvmem/fdisk_services.h"
#include "nvmem/kopas.h"

namespace {

const char* partitionPath(int32_t kind) {
  switch (kind) {
    case 0: return fdiskGetPartition0Path();
    case 1: return fdiskGetPartition1Path();
    case 2: return fdiskGetPartition2Path();
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

bool kopasFdiskScriptDestroyFileSystem(int32_t kind) {
  const char* path = partitionPath(kind);
  const char* system = fdiskGetSystemPartitionPath();
  // An unknown kind has no path and queues nothing.
  if (!path || (system && std::strcmp(path, system) == 0)) return false;
  return kopasScriptAdd(KOPAS_KIND_FDISK, KOPAS_ACTION_DESTROY_FS, path, nullptr);
}

bool kopasFdiskScriptForceChkdsk(int32_t kind) {
  const char* path = partitionPath(kind);
  FdiskPartitionInfo info{};
  // A check is queued just for a partition that can be queried and is in state 1.
  if (!path || fdiskQueryPartition(path, &info) != 0 || info.state != 1) return false;
  return kopasScriptAdd(KOPAS_KIND_FDISK, KOPAS_ACTION_FORCE_CHKDSK, path, nullptr);
}

bool fdiskRunScripts(void) { return kopasScriptRun(KOPAS_KIND_FDISK); }

}  // extern "C"
