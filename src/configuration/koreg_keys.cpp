/*
 * Carries out the registry's key operations on the underlying tree: each checks that the tree
 * exists, turns the handle into a tree key, calls the matching tree function and translates its
 * status. KORegInit publishes the root that all of them depend on. A successful delete also
 * reports to the change hook, which is kept here.
 */
#include <atomic>
#include <string.h>

#include "configuration/koreg_state.h"

namespace {

// Null until KORegInit has published a finished tree. The acquiring load pairs with the exchange
// there, so whoever sees the pointer also sees the tree's contents.
std::atomic<VtreeKey*> g_root{nullptr};
// Guarded by the tree's value lock, so that a set hook and its user word
// are always read together.
KORegChangeHook g_hook = nullptr;
uint32_t g_hookUser = 0;

}  // namespace

VtreeKey* koregRoot() { return g_root.load(std::memory_order_acquire); }

// Apart from the root's fixed 1, a handle is the key's address as a 32-bit number. Handle 0
// therefore gives null, which callers report as KOREG_E_BAD_HANDLE.
VtreeKey* koregKey(KORegHandle handle) {
  if (handle == KOREG_ROOT) return koregRoot();
  return reinterpret_cast<VtreeKey*>(static_cast<uintptr_t>(handle));
}

// A tree status without its own case ends as KOREG_E_FAILURE, so a new one needs a case here if
// callers are to tell it apart.
KORegStatus koregMap(VtreeStatus status) {
  switch (status) {
    case 0: return KOREG_OK;
    case VTREE_E_NAME_MISSING: return KOREG_E_NAME_MISSING;
    case VTREE_E_NO_SUCH_KEY: return KOREG_E_KEY_NOT_FOUND;
    case VTREE_E_NO_MORE_KEYS: return KOREG_E_NO_MORE_ENTRIES;
    case VTREE_E_BUFFER_SMALL: return KOREG_E_BUFFER_SMALL;
    case VTREE_E_BAD_HANDLE: return KOREG_E_BAD_HANDLE;
    case VTREE_E_VALUE_NOT_FOUND: return KOREG_E_VALUE_NOT_FOUND;
    case VTREE_E_BAD_VALUE_TYPE: return KOREG_E_BAD_TYPE;
    case VTREE_E_KEY_IN_USE: return KOREG_E_KEY_IN_USE;
    case VTREE_E_TYPE_DIFFERS: return KOREG_E_TYPE_DIFFERS;
    case VTREE_E_ARGUMENT: return KOREG_E_ARGUMENT;
    default: return KOREG_E_FAILURE;
  }
}

// The hook and its word are copied under the lock and called after its release, so a hook may use
// the registry itself. The root must exist, since its lock is taken unchecked.
void koregNotify(KORegHandle handle) {
  VtreeKey* root = koregRoot();
  KORegChangeHook hook;
  uint32_t user;
  {
    KoregValueLock lock(root);
    hook = g_hook;
    user = g_hookUser;
  }
  if (hook) hook(handle, user);
}

extern "C" {

KORegStatus KORegInit(void) {
  if (koregRoot()) return KOREG_OK;
  VtreeKey* root = nullptr;
  VtreeStatus st = iVtreeCreate(&root);
  if (st != 0) return koregMap(st);
  VtreeKey* expected = nullptr;
  // Two racing initialisations: the loser's tree is dropped unseen.
  if (!g_root.compare_exchange_strong(expected, root, std::memory_order_acq_rel)) iVtreeDeleteTree(root);
  // Reached by the winner and the loser of a race alike, and only once a root is in place.
  koregInstallPrioritySource();
  return KOREG_OK;
}

KORegStatus KORegSetChangeHook(KORegChangeHook hook, uint32_t user) {
  VtreeKey* root = koregRoot();
  if (!root) return KOREG_E_NOT_UP;
  {
    KoregValueLock lock(root);
    g_hook = hook;
    g_hookUser = user;
  }
  // Calls the hook passed in, not g_hook, which another task may have replaced since the lock was
  // released.
  if (hook) hook(KOREG_ROOT, user);
  return KOREG_OK;
}

// On a tree failure *subKey is set to 0, so a caller can test the handle alone, as the key copy
// does.
KORegStatus KORegCreateKey(KORegHandle key, const char* name, uint32_t options, KORegHandle* subKey,
                           uint32_t* existed) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  VtreeKey* parent = koregKey(key);
  if (!parent) return KOREG_E_BAD_HANDLE;
  if (!subKey) return KOREG_E_ARGUMENT;
  VtreeKey* sub = nullptr;
  VtreeStatus st = iVtreeInsertKey(parent, name, options, &sub, existed);
  *subKey = st == 0 ? koregHandleOf(sub) : 0;
  return koregMap(st);
}

KORegStatus KORegOpenKey(KORegHandle key, const char* name, KORegHandle* subKey) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  VtreeKey* parent = koregKey(key);
  if (!parent) return KOREG_E_BAD_HANDLE;
  if (!subKey) return KOREG_E_ARGUMENT;
  VtreeKey* sub = nullptr;
  VtreeStatus st = iVtreeOpenKey(parent, name, &sub);
  *subKey = st == 0 ? koregHandleOf(sub) : 0;
  return koregMap(st);
}

KORegStatus KORegCloseKey(KORegHandle key) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (key == KOREG_ROOT || key == 0) return KOREG_E_BAD_HANDLE;
  return koregMap(iVtreeCloseKey(koregKey(key)));
}

KORegStatus KORegDeleteKeyBlocking(KORegHandle key, const char* name, uint32_t timeoutUs) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  VtreeKey* parent = koregKey(key);
  if (!parent) return KOREG_E_BAD_HANDLE;
  KORegStatus st = koregMap(iVtreeDeleteKeyBlocking(parent, name, timeoutUs));
  // The hook is given the parent, as the deleted key has no handle left to pass.
  if (st == KOREG_OK) koregNotify(key);
  return st;
}

KORegStatus KORegDeleteKey(KORegHandle key, const char* name) { return KORegDeleteKeyBlocking(key, name, 0); }

KORegStatus KORegEnumKeyRaw(KORegHandle key, uint32_t index, char* buffer, uint32_t* length) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  VtreeKey* parent = koregKey(key);
  if (!parent) return KOREG_E_BAD_HANDLE;
  return koregMap(iVtreeEnumKey(parent, index, buffer, length));
}

// The raw call counts the terminator, so "TC#1" comes back as 5 and is reported as 4. When the
// buffer is too small the length stays as the full size needed.
KORegStatus KORegEnumKey(KORegHandle key, uint32_t index, char* buffer, uint32_t* length) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!buffer) return KOREG_E_ARGUMENT;
  KORegStatus st = KORegEnumKeyRaw(key, index, buffer, length);
  if (st == KOREG_OK) --*length;
  return st;
}

// Answers a pointer to the name held in the key's value set, not a copy, so the key must stay open
// while it is used.
const char* KORegKeyNameRef(KORegHandle key) {
  if (!koregRoot() || key == 0) return nullptr;
  if (key == KOREG_ROOT) return "KOREG_ROOT";
  ValueSet* values = iVtreeGetValueSet(koregKey(key));
  return values ? values->name : nullptr;
}

}  // extern "C"
