/*
 * Gives store entries a module handle, takes it away again and deletes entries. An installation
 * checks the image, creates the handle, activates it and then counts the change; MO_installPrepare
 * and MO_installActivate offer the two halves separately. Removal runs the other way, and
 * MO_deinstAndDelete goes on from the handle to the store entry.
 */
#include "startup/module/vlm_install.h"

#include <atomic>

#include "diagnostics/debuglog/debuglog.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"

#define INSTALL_LINE(format, name) \
  debugLog("Install", 1, __LINE__, __FILE__, __func__, format, (name) ? (name) : "")

namespace {

// Relaxed order is enough for a number that only signals a change; it must not be used to publish
// other data.
std::atomic<uint32_t> gChangeCounter{0};

void changed() { gChangeCounter.fetch_add(1, std::memory_order_relaxed); }

const char* entryName(VlmEntry* entry) { return entry ? VlmEntryGetName(entry) : nullptr; }

// An entry whose scope could not be read has no name; installing it would
// give a module no lookup can ever find again.
uint16_t installNamed(VlmEntry* entry, MoHandle** handle) {
  if (!entryName(entry)) return MO_E_INSTALL_NAME;
  MoHandle* created = nullptr;
  if (uint16_t status = MO_installPrepare(entry, &created)) return status;
  // Reached only after a successful preparation, so a refused entry changes neither the counter
  // nor the caller's handle.
  moActivate(created);
  changed();
  if (handle) *handle = created;
  return 0;
}

// Compares addresses without reading through the pointer, so an entry already deleted is simply
// not found. Uncommitted entries count too.
bool inStore(VlmEntry* entry) {
  for (VlmEntry* e = VlmListNextEx(nullptr, VLM_NEXT_ANY, 0, true); e; e = VlmListNextEx(e, VLM_NEXT_ANY, 0, true))
    if (e == entry) return true;
  return false;
}

}  // namespace

uint32_t moGetChangeCounter(void) { return gChangeCounter.load(std::memory_order_relaxed); }

uint16_t MO_installEx(VlmEntry* entry, MoHandle** handle) {
  const char* name = entryName(entry);
  INSTALL_LINE("MO_installEx %s", name);
  // The name must still be free, the one difference from MO_installAllowMultiple.
  if (!name || moFindByName(name)) return MO_E_INSTALL_NAME;
  return installNamed(entry, handle);
}

uint16_t MO_installAllowMultiple(VlmEntry* entry, MoHandle** handle) {
  INSTALL_LINE("MO_installAllowMultiple %s", entryName(entry));
  return installNamed(entry, handle);
}

uint16_t MO_installPrepare(VlmEntry* entry, MoHandle** handle) {
  if (!entry) return MO_E_INSTALL_HANDLE;
  auto* image = static_cast<uint8_t*>(VlmEntryGetImage(entry));
  // An entry without an image in memory, or of type MO_TYPE_NO_INFO, gets its handle without a
  // checksum test.
  if (image && image[2] != MO_TYPE_NO_INFO) {
    uint8_t ok = 0;
    if (MO_chk_checksum(image, 0, &ok) != 0 || !ok) return MO_E_INSTALL_CHECKSUM;
  }
  MoHandle* created = moCreate(entry);
  if (!created) return MO_E_INSTALL_HANDLE;
  if (handle) *handle = created;
  return 0;
}

uint16_t MO_installActivate(MoHandle* handle) {
  moActivate(handle);
  changed();
  return 0;
}

uint16_t MO_deinst(MoHandle* handle) {
  VlmEntry* entry = moGetEntryUnchecked(handle);
  INSTALL_LINE("MO_deinst %s", entryName(entry));
  if (!entry) return MO_E_DEINST_FREE;
  // Tested before anything is touched, so a bound module stays fully installed.
  if (moGetObjectHandleUnchecked(handle) != 0) return MO_E_DEINST_BOUND;
  moRemove(handle);
  const bool freed = moFree(handle);
  // The entry lets go of its handle only once that is really freed.
  if (freed) entry->moHandle = nullptr;
  changed();
  return freed ? 0 : MO_E_DEINST_FREE;
}

uint16_t MO_deinstAndDelete(MoHandle* handle) {
  // Fetched first, because the handle can no longer be asked after MO_deinst has freed it.
  VlmEntry* entry = moGetEntryUnchecked(handle);
  INSTALL_LINE("MO_deinstAndDelete %s", entryName(entry));
  if (!entry) return MO_E_DEINST_FREE;
  const uint16_t status = MO_deinst(handle);
  if (status == MO_E_DEINST_BOUND) return status;
  // MO_deinstKeep enters the same lock again, so the critical section must allow nested entry by
  // one thread.
  VlmListLock();
  const uint16_t deleted = MO_deinstKeep(entry);
  VlmListUnlock();
  if (deleted == 0) return status;
  return status ? status : (uint16_t)MO_E_DEINST_FREE;
}

uint16_t MO_deinstKeep(VlmEntry* entry) {
  VlmListLock();
  uint16_t result = 1;
  if (entry && inStore(entry)) {
    // Entries that must stay also give 0, so a result of 0 does not prove that the entry is gone.
    if (entry->memType == VLM_MEM_PLAIN || (entry->memType == VLM_MEM_SYSROM && !VlmFindTwin(entry)))
      result = 0;
    else
      result = VlmEntryFree(entry) ? 0 : 1;
  }
  VlmListUnlock();
  return result;
}
