/*
 * Decides which of two partitions has to be formatted and formats it. nvCheckFormatPartitions
 * builds a short-lived object for each root, lets checkPartitions query both through their
 * function pointers, formats the chosen one if there is one, and destroys the objects again. The
 * root string of an object comes from the string part "PA_FDISK" and goes back to it.
 */
#include "nvmem/nvcheck/pafdisk.h"

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kmalloc.h"
#include "kernel/base/kores.h"
#include "kernel/fdisk.h"
#include "nvmem/nvfilestorage/nvfs_state.h"

// The return value tells whether the query worked; the answer itself is in *needs, which stays
// untouched on failure.
static bool needsFormat(PaFdisk* partition, bool* needs) {
  FdiskPartitionInfo info = {};
  if (fdiskQueryPartition(partition->root, &info) != 0) return false;
  *needs = info.state == 0 || (info.state == 1 && info.flag != 0);
  return true;
}

static bool format(PaFdisk* partition) { return fdiskFormatDir(partition->root, nullptr) == 0; }

PaFdisk* paFdiskCreate(const char* root) {
  kostrpart* part = koresGetStrPart("PA_FDISK");
  if (root == nullptr || part == nullptr) return nullptr;
  auto* partition = static_cast<PaFdisk*>(kmalloc(sizeof(PaFdisk)));
  if (partition == nullptr) return nullptr;
  *partition = PaFdisk{kostrpartAlloc(part, root), needsFormat, format};
  // The object is filled before the string is checked, so a failed string allocation is noticed
  // here and the object is given back.
  if (partition->root == nullptr) {
    kofree(partition);
    return nullptr;
  }
  return partition;
}

bool paFdiskDestroy(PaFdisk* partition) {
  if (partition == nullptr) return false;
  bool ok = kostrpartFree(koresGetStrPart("PA_FDISK"), partition->root) == 0;
  kofree(partition);
  return ok;
}

bool checkPartitions(PaFdisk* primary, PaFdisk* secondary, PaFdisk** toFormat) {
  *toFormat = nullptr;
  // Both partitions are queried before either result is judged, so the log line shows the outcome
  // of both.
  bool needsPrim = false, needsSec = false;
  bool okPrim = primary->paFdiskNeedsFormat(primary, &needsPrim);
  bool okSec = secondary->paFdiskNeedsFormat(secondary, &needsSec);
  if (!okPrim || !okSec) {
    debugLog(nvFileOperatingStateName(), 0, __LINE__, __FILE__, __func__, "checkPartitions() successPrim=%d successSec=%d",
             okPrim, okSec);
    return false;
  }
  if (needsPrim && needsSec) {
    debugLog(nvFileOperatingStateName(), 0, __LINE__, __FILE__, __func__,
             "checkPartitions() needsFormatPrim=%d needsFormatSec=%d", needsPrim, needsSec);
    return false;
  }
  if (needsPrim) *toFormat = primary;
  else if (needsSec) *toFormat = secondary;
  return true;
}

bool nvCheckFormatPartitions(const char* primaryRoot, const char* secondaryRoot) {
  PaFdisk* primary = paFdiskCreate(primaryRoot);
  PaFdisk* secondary = paFdiskCreate(secondaryRoot);
  PaFdisk* chosen = nullptr;
  bool ok = primary != nullptr && secondary != nullptr && checkPartitions(primary, secondary, &chosen);
  // Reached with a partition just when both queries worked and exactly one asked for formatting.
  // With none to format, ok stays true and nothing is written.
  if (ok && chosen != nullptr) ok = chosen->paFdiskFormat(chosen);
  if (primary != nullptr) ok = paFdiskDestroy(primary) && ok;
  if (secondary != nullptr) ok = paFdiskDestroy(secondary) && ok;
  return ok;
}
