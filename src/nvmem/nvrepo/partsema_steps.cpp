// The process-wide semaphore records, their lock and the four steps.
#include "diagnostics/debuglog/debuglog.h"
#include "kernel/rtk_lock.h"
#include "nvmem/nvrepo/partsema.h"

static constexpr const char* kLog = "SafeModSys";

static PartitionSema semas[2];
// Zero means not created: AcquirePrimary then refuses and leaveLock does nothing.
static RtkIdent partitionLock = 0;

PartitionSema* partitionSemaRecord(int side) {
  return side == PARTSEMA_PRIMARY || side == PARTSEMA_SECONDARY ? &semas[side] : nullptr;
}

bool partitionSemaCreate(FA_FILOWIO* primary, FA_FILOWIO* secondary) {
  if (partitionLock != 0 || primary == nullptr || secondary == nullptr) return false;
  FA_FILOWIO* fas[2] = {primary, secondary};
  for (int i = 0; i < 2; ++i) {
    semas[i] = PartitionSema{fas[i], fas[i]->faDirOpen(fas[i]->context, ""), {0, 0, 0, 0}};
  }
  for (PartitionSema& sema : semas)
    if (sema.root != nullptr) partitionSemaRead(&sema);
  bool locked = RtkCreateCriticalSection("DoubleRepoPartitionSema", &partitionLock) == 0;
  if (!locked) partitionLock = 0;
  // A missing root returns false but leaves a created lock in place, so partitionSemaDestroy must
  // run before another create can succeed.
  return locked && semas[0].root != nullptr && semas[1].root != nullptr;
}

bool partitionSemaDestroy(void) {
  bool ok = true;
  for (PartitionSema& sema : semas) {
    if (sema.root != nullptr) ok = sema.fa->faDirClose(sema.root) && ok;
    sema = PartitionSema{};
  }
  if (partitionLock != 0) ok = RtkDeleteCriticalSection(partitionLock) == 0 && ok;
  partitionLock = 0;
  return ok;
}

PartitionSemaVerdict partitionSemaEvaluate(void) { return partitionSemaVerdict(semas[0].state, semas[1].state); }

bool partitionSemaReset(void) {
  bool ok = true;
  for (PartitionSema& sema : semas) {
    // A closed write leaves the counter alone, so the zero set here is what reaches the file.
    sema.state.counter = 0;
    ok = sema.root != nullptr && partitionSemaWrite(&sema, false, true) && ok;
  }
  return ok;
}

// Compares the records in memory, where ahead is the lead the primary counter must have. From 5
// and 5, opening the primary gives 6 and 5, so ReleasePrimary and AcquireSecondary expect 1;
// opening the secondary gives 6 and 6, so ReleaseSecondary expects 0.
static bool preconditionHolds(const char* step, bool primaryClosed, bool secondaryClosed, int32_t ahead) {
  const PartitionSemaState& p = semas[0].state;
  const PartitionSemaState& s = semas[1].state;
  if (p.closed == primaryClosed && s.closed == secondaryClosed && p.counter == s.counter + ahead) return true;
  debugLog(kLog, 0, __LINE__, __FILE__, "printError", "%s failed primOpen=%d count=%d secOpen=%d count=%d ",
           step, p.closed ? 0 : 1, (int)p.counter, s.closed ? 0 : 1, (int)s.counter);
  return false;
}

static void leaveLock() {
  if (partitionLock != 0) RtkLeaveCriticalSection(partitionLock);
}

bool AcquirePrimary(void) {
  if (partitionLock == 0) return false;
  RtkEnterCriticalSection(partitionLock);
  // From here on a false result keeps the lock held. The caller must still call
  // ReleasePrimary(false), or other threads wait on the lock forever.
  if (!preconditionHolds("AcquirePrimary", true, true, 0)) return false;
  return partitionSemaWrite(&semas[0], true, false);
}

// A failed primary pass ends the change set here: the primary stays open so
// that nothing more is written before the next start restores it.
bool ReleasePrimary(bool passSucceeded) {
  bool ok = passSucceeded && preconditionHolds("ReleasePrimary", false, true, 1) &&
            partitionSemaWrite(&semas[0], false, false);
  if (!ok) {
    // partitionSemaWrite marks the record closed before it touches the file, so a failed write has
    // to be reverted here for later precondition checks to refuse. On success the lock stays held
    // for the secondary.
    semas[0].state.closed = 0;
    leaveLock();
  }
  return ok;
}

bool AcquireSecondary(void) {
  // No lock is entered, as it is still held from AcquirePrimary. ReleaseSecondary must follow even
  // when this returns false, since it is what leaves the lock.
  if (!preconditionHolds("AcquireSecondary", true, true, 1)) return false;
  return partitionSemaWrite(&semas[1], true, false);
}

bool ReleaseSecondary(bool passSucceeded) {
  bool ok = passSucceeded && preconditionHolds("ReleaseSecondary", true, false, 0) &&
            partitionSemaWrite(&semas[1], false, false);
  if (!ok) semas[1].state.closed = 0;
  leaveLock();
  return ok;
}
