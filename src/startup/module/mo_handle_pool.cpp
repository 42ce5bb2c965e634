// The module handle pool: validation, use references and the life cycle.
#include <string.h>

#include "kernel/base/kores.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "startup/module/mo_handle_int.h"
#include "startup/module/mo_safe_write.h"

MoHandleState g_mo;

namespace {

constexpr uint32_t kFirstBlock = 128;
// Bit 1 of the attributes byte at image offset 3, which moCreate reads.
constexpr uint8_t kAttrBgCheck = 0x02;
constexpr uint32_t kWaitStepUsec = 1000;

// Names are interned, so the tree orders by the shared string's address.
int compareName(const void* key, kortreeNode* node, uintptr_t) {
  const auto k = reinterpret_cast<uintptr_t>(key);
  const auto n = reinterpret_cast<uintptr_t>(reinterpret_cast<MoHandle*>(node)->entry->name);
  return k < n ? -1 : k > n ? 1 : 0;
}

// Relies on the node being the first member of MoHandle, as compareName does; moving that field
// breaks both.
kortreeNode* handleAsNode(const void*, void* data, uintptr_t) { return static_cast<kortreeNode*>(data); }

bool inTree(MoHandle* h) { return h->node.parent || h->node.left || h->node.right; }

// The cleared links make inTree answer false, so moFree can call this again after moRemove.
void leaveTree(MoHandle* h) {
  RtkEnterCriticalSection(g_mo.csNames);
  if (inTree(h)) {
    kortreeRemove(&g_mo.names, &h->node);
    memset(&h->node, 0, sizeof h->node);
  }
  RtkLeaveCriticalSection(g_mo.csNames);
}

uint32_t useCount(MoHandle* h) {
  RtkDisableInterrupts();
  const uint32_t count = h->useCount;
  RtkEnableInterrupts();
  return count;
}

}  // namespace

doaHandle moValidate(MoHandle* handle, bool allocated) {
  if (!g_mo.ready || !handle) return 0;
  const doaHandle h = doaGetHandleByData(g_mo.pool, handle);
  // Mapping the handle back must give the same address, which refuses a pointer that is not the
  // start of its element.
  if (!h || doaGetObjectDataUnchecked(g_mo.pool, h) != handle) return 0;
  const uint32_t state = doaGetObjectState(g_mo.pool, h);
  return state == DOA_ACTIVE || (allocated && state == DOA_ALLOCATED) ? h : 0;
}

bool moAttachChecked(MoHandle* handle, bool refuseRemoving) {
  // Validation, the test of the mark and the increment share one interrupt lock, so moRemove
  // cannot set the mark between them.
  RtkDisableInterrupts();
  const bool ok = moValidate(handle, false) && !(refuseRemoving && handle->removing);
  if (ok) ++handle->useCount;
  RtkEnableInterrupts();
  return ok;
}

extern "C" {

bool moInit(void) {
  // Each resource is made only while it is still missing, so a call after a failure goes on where
  // the last one stopped. The ready flag comes last because the other functions test it before
  // they touch the pool.
  if (g_mo.ready) return true;
  if (moSafeWriteInit() != 0) return false;
  if (!g_mo.strings && !(g_mo.strings = koresGetStrPart("Vlm"))) return false;
  if (!g_mo.csNames && RtkCreateCriticalSection("moCsNs", &g_mo.csNames) != 0) return false;
  if (!g_mo.pool && !(g_mo.pool = doaCreate(sizeof(MoHandle), kFirstBlock))) return false;
  kortreeInit(&g_mo.names, compareName, handleAsNode, 0, KORTREE_DUPLICATES);
  moInstallNvHooks();
  g_mo.ready = true;
  return true;
}

bool moAttach(MoHandle* handle) { return moAttachChecked(handle, true); }
bool MO_Attach(MoHandle* handle) { return moAttach(handle); }
bool moAttachAny(MoHandle* handle) { return moAttachChecked(handle, false); }

void moDetach(MoHandle* handle) {
  // The count stops at 0, so a detach without a matching attach does not wrap it.
  RtkDisableInterrupts();
  // A removed handle still drops its reference: moRemove waits for it.
  if (moValidate(handle, true) && handle->useCount > 0) --handle->useCount;
  RtkEnableInterrupts();
}
void MO_Detach(MoHandle* handle) { moDetach(handle); }

bool moIsAttached(MoHandle* handle) { return moValidate(handle, true) && handle->useCount != 0; }

// Neither activates the element nor enters its name in the tree; moActivate does both, and
// moAttach accepts active elements only.
MoHandle* moCreate(VlmEntry* entry) {
  if (!g_mo.ready || !entry) return nullptr;
  const doaHandle h = doaNewObject(g_mo.pool);
  if (!h) return nullptr;
  auto* handle = static_cast<MoHandle*>(doaGetObjectDataUnchecked(g_mo.pool, h));
  // Zeroing gives use count 0, empty retention slots and node links that inTree reads as not
  // inserted.
  memset(handle, 0, sizeof *handle);
  uint8_t attributes = 0;
  // When the byte cannot be read, the background check stays off.
  if (VlmReadImage(entry, &attributes, 3, 1) == 1) handle->bgCheck = (attributes & kAttrBgCheck) ? 1 : 0;
  handle->entry = entry;
  entry->moHandle = handle;
  return handle;
}

void moActivate(MoHandle* handle) {
  const doaHandle h = moValidate(handle, true);
  if (!h) return;
  RtkDisableInterrupts();
  // Clears a mark left by moRemove; otherwise moAttach would keep refusing the handle.
  handle->removing = 0;
  RtkEnableInterrupts();
  // A handle without a name is still activated, but moFindByNameFast cannot find it.
  if (VlmEntryGetName(handle->entry)) {
    RtkEnterCriticalSection(g_mo.csNames);
    if (!inTree(handle)) kortreeInsert(&g_mo.names, handle->entry->name, handle);
    RtkLeaveCriticalSection(g_mo.csNames);
  }
  doaActivateObject(g_mo.pool, h);
}

// The mark stops moAttach, but moAttachAny and a default MoRef ignore it and succeed until the
// element is deactivated. The count can therefore rise again after the first wait, which is why
// there is a second one.
bool moRemove(MoHandle* handle) {
  const doaHandle h = moValidate(handle, false);
  if (!h) return false;
  RtkDisableInterrupts();
  handle->removing = 1;
  RtkEnableInterrupts();
  while (useCount(handle) != 0) RtkSleepTaskUsec(kWaitStepUsec);
  leaveTree(handle);
  const bool deactivated = doaDeactivateObject(g_mo.pool, h) != 0;
  // A holder that took its reference just before the mark still drops it.
  bool late = false;
  while (useCount(handle) != 0) {
    late = true;
    RtkSleepTaskUsec(kWaitStepUsec);
  }
  // False may also mean that a late reference was seen; by then the handle has left the tree and
  // the count has been seen at 0.
  return deactivated && !late;
}

// Does not look at the use count itself; waiting for the holders is moRemove's part.
bool moFree(MoHandle* handle) {
  const doaHandle h = moValidate(handle, true);
  if (!h) return false;
  // Freed without moRemove: the tree must not keep a node of a free slot.
  leaveTree(handle);
  return doaFreeObject(g_mo.pool, h) != 0;
}

bool moIsBgCheck(MoHandle* handle) {
  MoRef ref(handle);
  return ref && handle->bgCheck;
}

bool moSetBgCheck(MoHandle* handle, uint8_t value) {
  MoRef ref(handle);
  if (ref) handle->bgCheck = value;
  return static_cast<bool>(ref);
}

uint32_t moGetObjectHandle(MoHandle* handle) {
  MoRef ref(handle);
  // 0 is the answer both for a handle that cannot be attached and for a stored value of 0.
  return ref ? handle->objectHandle : 0;
}

bool moSetObjectHandle(MoHandle* handle, uint32_t value) {
  MoRef ref(handle);
  if (ref) handle->objectHandle = value;
  return static_cast<bool>(ref);
}

// Leaves out the use reference, not the validation, and also works on an allocated element that is
// not yet active.
uint32_t moGetObjectHandleUnchecked(MoHandle* handle) {
  return moValidate(handle, true) ? handle->objectHandle : 0;
}

bool moSetObjectHandleUnchecked(MoHandle* handle, uint32_t value) {
  if (!moValidate(handle, true)) return false;
  handle->objectHandle = value;
  return true;
}

}  // extern "C"
