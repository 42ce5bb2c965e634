#pragma once
// Shared inside the registry: the one tree, handle conversion, the status
// mapping from the key tree and the change hook.
#include "configuration/koreg.h"
#include "configuration/koreg_vtree.h"

// The root key, or null while the registry is not up.
VtreeKey* koregRoot();
// Lets task priorities come from "TASKS/<task>/Priority" from now on.
void koregInstallPrioritySource();
// 1 is the root, 0 no key; every other handle is a key's address.
VtreeKey* koregKey(KORegHandle handle);
inline KORegHandle koregHandleOf(VtreeKey* key) { return static_cast<KORegHandle>(reinterpret_cast<uintptr_t>(key)); }
KORegStatus koregMap(VtreeStatus status);
// Calls the installed change hook, if any; no registry lock may be held.
void koregNotify(KORegHandle handle);

// The value lock of the registry tree, held for one scope.
class KoregValueLock {
 public:
  explicit KoregValueLock(VtreeKey* key) : key_(key) { iVtreeLockValues(key_); }
  ~KoregValueLock() { iVtreeUnlockValues(key_); }
  KoregValueLock(const KoregValueLock&) = delete;
  KoregValueLock& operator=(const KoregValueLock&) = delete;

 private:
  VtreeKey* key_;
};
