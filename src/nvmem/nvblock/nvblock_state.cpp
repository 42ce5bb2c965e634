// Global state of the block layer, its start, and the record helpers.
#include <cstring>
#include <new>

#include "kernel/er_write.h"
#include "kernel/rtk_lock.h"
#include "kernel/sysstate.h"
#include "nvmem/nvblock/nvblock_int.h"

// Holds the block layer's shared state and the helpers that look up, link, create and free block
// records. NvApiInit must succeed before the lookups find anything: it sets up the lists, three
// critical sections and two observables, then starts the flush handler. A record is made by
// nvNewRecord, linked by nvAppendBlock, and at its end stripped of its RAM copy, unlinked and
// freed. Each record owns a flush object, a second view of the block that is handed to observers
// and has to be synchronised after changes.
NvState g_nv;

NvCsGuard::NvCsGuard(RtkIdent cs) : cs_(cs) { RtkEnterCriticalSection(cs_); }
NvCsGuard::~NvCsGuard() { RtkLeaveCriticalSection(cs_); }

namespace {

constexpr uint8_t kBootModeDiagnosis = 0x20;

// The observables carry their lock as a void pointer; the identifier itself is packed into it, so
// it is cast back and not dereferenced.
int enterCs(void* cs) { return RtkEnterCriticalSection(static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(cs))); }
int leaveCs(void* cs) { return RtkLeaveCriticalSection(static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(cs))); }

struct Observer {
  NvNotifyFn function;
  void* argument;
};

void visitObserver(void* flushObject, void* observer) {
  auto* o = static_cast<Observer*>(observer);
  o->function(o->argument, static_cast<NvFlushObject*>(flushObject));
}

void releaseState() {
  // Also runs after a partial start, so each item is tested. The observables go before the
  // critical section they lock with, and the cleared fields let a later NvApiInit begin afresh.
  if (g_nv.attached) koobsDestroy(g_nv.attached);
  if (g_nv.detached) koobsDestroy(g_nv.detached);
  if (g_nv.occs) RtkDeleteCriticalSection(g_nv.occs);
  if (g_nv.rwcs) RtkDeleteCriticalSection(g_nv.rwcs);
  if (g_nv.cs) RtkDeleteCriticalSection(g_nv.cs);
  g_nv.attached = g_nv.detached = nullptr;
  g_nv.cs = g_nv.rwcs = g_nv.occs = 0;
}

void* subscribe(koobsObservable* subject, NvNotifyFn function, void* argument) {
  if (!subject || !function) return nullptr;
  // The observer's pair lives as long as the block layer: subjects are
  // never torn down while the runtime runs.
  auto* o = new (std::nothrow) Observer{function, argument};
  if (!o) return nullptr;
  koobsEntry* entry = koobsAttach(subject, o);
  if (!entry) delete o;
  return entry;
}

}  // namespace

bool nvNameIsValid(const char* name) {
  if (!name || !*name) return false;
  // Looks one character past the limit, enough to tell a name that is too long without reading on
  // to its end.
  size_t length = strnlen(name, NV_NAME_MAX + 1);
  if (length > NV_NAME_MAX) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The name is pasted into the open parameter "/DATA=name /MODE=C", where a slash or a blank
    // would read as the start of another option. The range from tab to carriage return covers the
    // control characters 9 to 13.
    if (c == '"' || c == '/' || c == ' ' || (c >= '\t' && c <= '\r')) return false;
  }
  return true;
}

bool nvInDiagnosis() {
  void** anchor = GetRpsAnchorAddress(0);
  if (!anchor || !*anchor) return false;
  // The whole value is compared, not a bit: 0x21 would not count as diagnosis.
  return static_cast<SysStateBlock*>(*anchor)->bootMode == kBootModeDiagnosis;
}

bool nvEndsWith(const char* text, const char* suffix) {
  size_t t = strlen(text), s = strlen(suffix);
  // The length test comes first, as a suffix longer than the text would put the pointer before its
  // start.
  return t >= s && strcmp(text + t - s, suffix) == 0;
}

bool nvIsScopeName(const char* name) { return g_nv.hooks.isScopeName && g_nv.hooks.isScopeName(name); }

void nvLogEntry(uint32_t error, const char* text) { ER_write_string(error, 0, ER_TYPE_WARNING, 0, text); }

NvBlock* nvFindByName(const char* name) {
  if (!name || !g_nv.ready) return nullptr;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.blocks)); n; n = kolistNext(n)) {
    NvBlock* b = nvBlockOfNode(n);
    if (strcmp(b->name, name) == 0) return b;
  }
  return nullptr;
}

NvBlock* nvFindByData(const void* data) {
  // Null is refused because blocks without a RAM copy have null data and would match. Only the
  // start address of a copy is found, not one inside it.
  if (!data || !g_nv.ready) return nullptr;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.blocks)); n; n = kolistNext(n)) {
    NvBlock* b = nvBlockOfNode(n);
    if (b->data == data) return b;
  }
  return nullptr;
}

void nvAppendBlock(NvBlock* block) {
  kolistInsertPrev(kolistEnd(&g_nv.blocks), &block->links);
  ++g_nv.blockCount;
}

void nvUnlinkBlock(NvBlock* block) {
  kolistDelete(&block->links);
  --g_nv.blockCount;
}

NvBlock* nvNewRecord(const char* name, uint32_t memType, uint32_t size) {
  auto* b = new (std::nothrow) NvBlock{};
  auto* f = b ? new (std::nothrow) NvFlushObject{} : nullptr;
  // Also reached when the block itself could not be allocated; deleting null does nothing.
  if (!f) {
    delete b;
    return nullptr;
  }
  kolistNodeInit(&b->links);
  kolistNodeInit(&b->cacheLinks);
  // strncpy adds no terminator to a name of full length; the zero after it comes from the zeroed
  // record.
  strncpy(b->name, name, NV_NAME_MAX);
  b->memType = memType;
  b->size = size;
  b->flushObject = f;
  f->memType = memType;
  f->inRam = 1;
  memcpy(f->name, b->name, NV_NAME_SIZE);
  f->size = size;
  return b;
}

// Frees the two records only. The caller has already unlinked the block, closed its handle and
// dealt with its RAM copy.
void nvFreeRecord(NvBlock* block) {
  delete block->flushObject;
  delete block;
}

void nvSyncFlushObject(NvBlock* block) {
  block->flushObject->data = block->data;
  block->flushObject->size = block->size;
  block->flushObject->inRam = block->direct ? 0 : 1;
}

void nvNotifyAttached(NvBlock* block) { koobsNotify(g_nv.attached, block->flushObject); }
void nvNotifyDetached(NvBlock* block) { koobsNotify(g_nv.detached, block->flushObject); }

void nvDropRamCopy(NvBlock* block) {
  // The address of a direct block belongs to the device and a caller's buffer to the caller; a
  // copy with a flush callback may still be in use. The pointer is cleared in each case, while
  // size stays as it was.
  if (block->data && !block->direct && !block->callback && !block->callerBuffer) NvMemFree(block->data);
  block->data = nullptr;
  block->callerBuffer = 0;
  block->allocated = 0;
  nvSyncFlushObject(block);
}

extern "C" {

uint16_t NvApiInit(void) {
  if (g_nv.ready) return 0;
  kolistHeadInit(&g_nv.blocks);
  kolistHeadInit(&g_nv.devices);
  kolistHeadInit(&g_nv.cache);
  g_nv.blockCount = g_nv.cacheCount = 0;
  g_nv.userRomCleared = false;
  if (RtkCreateCriticalSection("NvMemApiCS", &g_nv.cs) != 0 ||
      RtkCreateCriticalSection("NvMemApiRWCS", &g_nv.rwcs) != 0 ||
      RtkCreateCriticalSection("NvMemApiOCCS", &g_nv.occs) != 0) {
    releaseState();
    return NV_E_INIT;
  }
  koobsLockDesc lock{reinterpret_cast<void*>(static_cast<uintptr_t>(g_nv.cs)), enterCs, leaveCs};
  g_nv.attached = koobsCreate(visitObserver, &lock);
  g_nv.detached = koobsCreate(visitObserver, &lock);
  if (!g_nv.attached || !g_nv.detached) {
    releaseState();
    return NV_E_INIT;
  }
  g_nv.ready = true;
  // The layer is already marked ready when the flush handler starts; if that fails, the mark is
  // taken back before the state is released.
  if (nvFlushHandlerStart() != 0) {
    g_nv.ready = false;
    releaseState();
    return NV_E_INIT;
  }
  return 0;
}

void NvLock(void) { RtkEnterCriticalSection(g_nv.cs); }
void NvUnlock(void) { RtkLeaveCriticalSection(g_nv.cs); }

void* NvNotifySubscribeAttach(NvNotifyFn function, void* argument) {
  return subscribe(g_nv.attached, function, argument);
}
void* NvNotifySubscribeDetach(NvNotifyFn function, void* argument) {
  return subscribe(g_nv.detached, function, argument);
}

// The hooks are copied, so the caller's structure may go away afterwards; null removes them, and
// no name is a scope name then.
void NvSetBlockHooks(const NvBlockHooks* hooks) { g_nv.hooks = hooks ? *hooks : NvBlockHooks{}; }

}  // extern "C"
