// The check-and-repair step of the start-up of the NV file storage.
#include "nvmem/nvcheck/nvcheck.h"

bool checkAndRepairNvBlocks(PartitionSemaVerdict verdict, FA_FILOWIO* primary, FA_FILOWIO* secondary) {
  if (verdict == PARTSEMA_CONSISTENT) return true;
  // A verdict beyond the known values is treated like a damaged one: nothing is compared or
  // written.
  if (verdict == PARTSEMA_DAMAGED || verdict > PARTSEMA_CONSISTENT) {
    logRepair(false, verdict, nullptr);
    return false;
  }
  // The partition named by the verdict is the one to overwrite; the other one supplies the data.
  bool primaryIsTarget = verdict == PARTSEMA_REPAIR_PRIMARY_ONE || verdict == PARTSEMA_REPAIR_PRIMARY_ALL;
  FA_FILOWIO* source = primaryIsTarget ? secondary : primary;
  FA_FILOWIO* target = primaryIsTarget ? primary : secondary;
  kolistHead diffs;
  kolistHeadInit(&diffs);
  bool ok = partitionCompare(source, target, &diffs, nvCheckSemaphoreFilter);
  if (ok && (verdict == PARTSEMA_REPAIR_PRIMARY_ONE || verdict == PARTSEMA_REPAIR_SECONDARY_ONE)) {
    // One interrupted change set touches one file.
    int count = 0;
    for (kolistNode* n = kolistNext(kolistHeadAsNode(&diffs)); n != nullptr; n = kolistNext(n)) ++count;
    // None or one difference passes. With two, the contents contradict the verdict, so nothing is
    // repaired and the failure is logged.
    ok = count <= 1;
  }
  if (ok) ok = partitionRepair(&diffs);
  logRepair(ok, verdict, &diffs);
  // The list is freed on the left of &&, hence also after a failed repair.
  return nvBlockDiffListFree(&diffs) && ok;
}
