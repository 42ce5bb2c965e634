// The entry list of the module store.
#include <string.h>

#include "kernel/base/kores.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "startup/module/scp.h"
#include "startup/module/vlm_int.h"

// Static storage starts out zeroed, so `ready` is false until VlmListCreate has run.
VlmStore g_vlm;

namespace {

// The cast holds only while `node` is the first member of VlmEntry.
VlmEntry* entryOf(kolistNode* node) { return reinterpret_cast<VlmEntry*>(node); }

}  // namespace

// Prepares the entry completely before linking it, so a failure leaves the list unchanged. The
// name is copied into the store's string pool, while image and NV block are kept as the pointers
// passed in. With a null name the entry starts nameless, and vlmEnsureName reads the name later.
VlmEntry* vlmInsert(NvBlock* nvBlock, void* image, uint32_t memType, uint32_t size, const char* name, uint32_t seqNo,
                    bool committed) {
  if (!g_vlm.ready || (!image && !nvBlock)) return nullptr;
  char qualified[VLM_NAME_BYTES];
  if (name && !scpIsFQName(name)) {
    // The 3 covers "::" and the terminator: "abc" becomes "::abc" and needs 6 bytes.
    if (strlen(name) + 3 > sizeof qualified) return nullptr;
    memcpy(qualified, "::", 2);
    strcpy(qualified + 2, name);
    name = qualified;
  }
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(VlmEntry), 0, &memory) != 0 || !memory) return nullptr;
  auto* e = static_cast<VlmEntry*>(memory);
  memset(e, 0, sizeof *e);
  kolistNodeInit(&e->node);
  if (name && !(e->name = kostrpartAllocLen(g_vlm.names, name, VLM_NAME_BYTES - 1))) {
    RtkFreeMemory(e);
    return nullptr;
  }
  e->image = static_cast<uint8_t*>(image);
  e->memType = memType;
  e->seqNo = seqNo;
  e->size = size;
  e->nvBlock = nvBlock;
  // Held to the end of the function, so that indexes are handed out in list order and `committed`
  // is set before the entry becomes visible.
  VlmListGuard lock;
  e->index = g_vlm.nextIndex++;
  e->committed = committed ? 1 : 0;
  // Inserting before the end node appends, so searches meet entries in the order they were added.
  kolistInsertPrev(kolistEnd(&g_vlm.list), &e->node);
  return e;
}

namespace {

// The caller holds the lock. Only addresses are compared, so a pointer to a removed entry is not
// read through.
bool inList(VlmEntry* entry) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_vlm.list)); n; n = kolistNext(n))
    if (entryOf(n) == entry) return true;
  return false;
}

// The meaning of `value` depends on `kind`: a pointer to a fully qualified name, a memory type, or
// nothing at all. An unknown kind matches every entry.
bool matches(VlmEntry* e, uint32_t kind, uintptr_t value) {
  switch (kind) {
    case VLM_NEXT_BY_NAME: {
      const char* name = vlmEnsureName(e);
      return name && value && strcmp(name, reinterpret_cast<const char*>(value)) == 0;
    }
    case VLM_NEXT_BY_MEMTYPE:
      // A search for SysROM also finds VLM_MEM_PLAIN entries, but a search for VLM_MEM_PLAIN does
      // not find SysROM ones.
      return e->memType == value || (value == VLM_MEM_SYSROM && e->memType == VLM_MEM_PLAIN);
    default:
      return true;
  }
}

}  // namespace

extern "C" {

// Can be called again after a failure: what was already created is kept and reused. `ready` is set
// last because the other functions take it as proof that the lock, the names and the list exist.
bool VlmListCreate(void) {
  if (g_vlm.ready) return true;
  if (!g_vlm.cs && RtkCreateCriticalSection("$CSVlmList", &g_vlm.cs) != 0) return false;
  if (!g_vlm.names && !(g_vlm.names = koresGetStrPart("Vlm"))) return false;
  kolistHeadInit(&g_vlm.list);
  g_vlm.ready = true;
  return true;
}

void VlmListLock(void) { RtkEnterCriticalSection(g_vlm.cs); }
void VlmListUnlock(void) { RtkLeaveCriticalSection(g_vlm.cs); }

VlmEntry* VlmList_Insert(NvBlock* nvBlock, void* image, uint32_t memType, uint32_t size, const char* name,
                         uint32_t seqNo) {
  // Whatever the source, an image the store hands out must hold what its
  // header promises: later reads trust the recorded size.
  if (image && vlmCheckImage(image, size) != 0) return nullptr;
  return vlmInsert(nvBlock, image, memType, size, name, seqNo, true);
}

// Skips the image check and leaves the entry out of VlmListNext and the lookups built on it until
// `committed` is set.
VlmEntry* VlmListInsertUncommitted(NvBlock* nvBlock, void* image, uint32_t memType, uint32_t size,
                                   const char* name, uint32_t seqNo) {
  return vlmInsert(nvBlock, image, memType, size, name, seqNo, false);
}

bool VlmListRemove(VlmEntry* entry) {
  if (!entry || !g_vlm.ready) return false;
  {
    // Lookup and unlinking share one lock, so two callers cannot both remove the entry. The memory
    // is freed after the lock is released, when the list no longer leads to it. Image and NV block
    // are left to the caller.
    VlmListGuard lock;
    if (!inList(entry)) return false;
    kolistDelete(&entry->node);
  }
  if (entry->name) kostrpartFree(g_vlm.names, entry->name);
  RtkFreeMemory(entry);
  return true;
}

// Continues behind `entry`, or at the front for null. The lock ends with each call, so a loop
// holds VlmListLock around all its steps if its current entry must not be removed in between, as
// MO_ivzsearch does.
VlmEntry* VlmListNextEx(VlmEntry* entry, uint32_t kind, uintptr_t value, bool includeUncommitted) {
  if (!g_vlm.ready) return nullptr;
  VlmListGuard lock;
  kolistNode* n = entry ? kolistNext(&entry->node) : kolistNext(kolistHeadAsNode(&g_vlm.list));
  for (; n; n = kolistNext(n)) {
    VlmEntry* e = entryOf(n);
    if ((e->committed || includeUncommitted) && matches(e, kind, value)) return e;
  }
  return nullptr;
}

VlmEntry* VlmListNext(VlmEntry* entry, uint32_t kind, uintptr_t value) {
  return VlmListNextEx(entry, kind, value, false);
}

VlmEntry* VlmListFindByName(const char* fqName) {
  return fqName ? VlmListNext(nullptr, VLM_NEXT_BY_NAME, reinterpret_cast<uintptr_t>(fqName)) : nullptr;
}

VlmEntry* VlmListFindByImageEx(const void* image, bool includeUncommitted) {
  if (!image || !g_vlm.ready) return nullptr;
  VlmListGuard lock;
  return vlmFindByImageLocked(image, includeUncommitted);
}

VlmEntry* VlmListFindByImage(const void* image) { return VlmListFindByImageEx(image, false); }

// A twin is another committed entry of the same name on the same side of the SysROM divide.
// UserROM and UserRAM modules can be twins of each other, but neither can be the twin of a SysROM
// module.
VlmEntry* VlmFindTwin(VlmEntry* entry) {
  if (!entry) return nullptr;
  const char* name = VlmEntryGetName(entry);
  if (!name) return nullptr;
  const bool system = entry->memType == VLM_MEM_SYSROM;
  for (VlmEntry* e = VlmListFindByName(name); e; e = VlmListNext(e, VLM_NEXT_BY_NAME, (uintptr_t)name))
    if (e != entry && (e->memType == VLM_MEM_SYSROM) == system) return e;
  return nullptr;
}

// Uncommitted entries are counted too, so the number can exceed what a VlmListNext loop visits.
uint32_t VlmListCount(void) {
  if (!g_vlm.ready) return 0;
  VlmListGuard lock;
  uint32_t count = 0;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_vlm.list)); n; n = kolistNext(n)) ++count;
  return count;
}

}  // extern "C"

// `image` must not be null, as an entry with only an NV block has a null image and would match;
// VlmListFindByImageEx refuses null beforehand.
VlmEntry* vlmFindByImageLocked(const void* image, bool includeUncommitted) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_vlm.list)); n; n = kolistNext(n)) {
    VlmEntry* e = entryOf(n);
    // An entry is also found by the address of its stored copy, not just by that of its working
    // image.
    if ((e->committed || includeUncommitted) && (e->image == image || (e->storedCopy && e->storedCopy == image)))
      return e;
  }
  return nullptr;
}
