// Finding and walking module handles.
#include <string.h>

#include "kernel/rtk_lock.h"
#include "startup/module/mo_handle_int.h"
#include "startup/module/scp.h"

namespace {

MoHandle* dataOf(doaHandle h) {
  return h ? static_cast<MoHandle*>(doaGetObjectDataUnchecked(g_mo.pool, h)) : nullptr;
}

// The shared string of a name, qualified with "::" when it has no scope;
// null when it cannot be made. The caller frees it.
const char* intern(const char* name) {
  if (!g_mo.ready || !name) return nullptr;
  if (scpIsFQName(name)) return kostrpartAlloc(g_mo.strings, name);
  char qualified[VLM_NAME_BYTES];
  // The 3 counts the two colons and the terminator, so a name that would not fit is refused rather
  // than cut.
  if (strlen(name) + 3 > sizeof qualified) return nullptr;
  memcpy(qualified, "::", 2);
  strcpy(qualified + 2, name);
  return kostrpartAlloc(g_mo.strings, qualified);
}

}  // namespace

extern "C" {

// Walks the pool, so it does not depend on the name tree. The result carries no use reference; the
// caller must attach it before relying on it.
MoHandle* moFindByName(const char* name) {
  const char* key = intern(name);
  if (!key) return nullptr;
  MoHandle* found = nullptr;
  for (doaHandle h = doaGetNextHandle(g_mo.pool, 0); h && !found; h = doaGetNextHandle(g_mo.pool, h)) {
    MoHandle* handle = dataOf(h);
    // Comparing addresses is enough because equal names share one interned string.
    if (VlmEntryGetName(handle->entry) == key) found = handle;
  }
  kostrpartFree(g_mo.strings, key);
  return found;
}

MoHandle* moFindByNameFast(const char* name) {
  const char* key = intern(name);
  if (!key) return nullptr;
  RtkEnterCriticalSection(g_mo.csNames);
  // The cast holds because the node is the first member of MoHandle, so both have the same
  // address.
  auto* found = reinterpret_cast<MoHandle*>(kortreeFind(&g_mo.names, key));
  RtkLeaveCriticalSection(g_mo.csNames);
  kostrpartFree(g_mo.strings, key);
  return found;
}

MoHandle* moGetFirst(void) { return g_mo.ready ? dataOf(doaGetNextHandle(g_mo.pool, 0)) : nullptr; }

MoHandle* moGetNext(MoHandle* handle) {
  // A pointer for which the pool knows no handle ends the walk with null.
  const doaHandle h = g_mo.ready && handle ? doaGetHandleByData(g_mo.pool, handle) : 0;
  return h ? dataOf(doaGetNextHandle(g_mo.pool, h)) : nullptr;
}

void moForEach(MoForEachFn function, void* user) {
  if (!g_mo.ready || !function) return;
  for (doaHandle h = doaGetNextHandle(g_mo.pool, 0); h; h = doaGetNextHandle(g_mo.pool, h)) {
    MoHandle* handle = dataOf(h);
    // Handles that are inactive or being removed are skipped. The reference is held during the
    // callback, so the callback must not call moRemove on its handle: that would wait for this
    // very reference.
    if (!moAttach(handle)) continue;
    const bool more = function(handle, user);
    moDetach(handle);
    if (!more) return;
  }
}

bool moMatchFilter(MoHandle* handle, uint32_t filter) {
  if (filter & MO_FILTER_NO_SCOPE) {
    MoRef ref(handle);
    const char* name = ref ? VlmEntryGetName(handle->entry) : nullptr;
    // The name "::a" passes as having no scope, while "s::a" is refused.
    if (name && strncmp(name, "::", 2) != 0) return false;
  }
  if (filter & MO_FILTER_REAL) {
    // Unlike the test above, this one also refuses a handle that is being removed.
    MoRef ref(handle, true);
    if (!ref || !VlmEntryIsRealModule(handle->entry)) return false;
  }
  return true;
}

// The identifier is the pool handle itself; 0 stands for no module, and the reverse lookup answers
// it with null.
uint32_t moHandleToDataObjId(MoHandle* handle) { return moValidate(handle, true); }

MoHandle* moDataObjIdToHandle(uint32_t identifier) {
  return g_mo.ready && identifier ? static_cast<MoHandle*>(doaGetObjectData(g_mo.pool, identifier)) : nullptr;
}

uint16_t moGetIndex(MoHandle* handle) {
  const doaHandle h = moValidate(handle, true);
  return h ? doaHandleToIndex(g_mo.pool, h) : 0xFFFF;
}

MoHandle* moGetByIndex(uint16_t index) {
  // Index 0 is answered with null before the pool is asked.
  return g_mo.ready && index ? static_cast<MoHandle*>(doaGetObjectData(g_mo.pool, doaIndexToHandle(g_mo.pool, index))) : nullptr;
}

}  // extern "C"
