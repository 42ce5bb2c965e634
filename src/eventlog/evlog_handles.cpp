// The handle pool, the predefined table and the lifetime of a logbook.
#include <cstdio>
#include <cstring>
#include <new>

#include "eventlog/evlog_check.h"
#include "eventlog/evlog_flush_task.h"
#include "eventlog/evlog_module.h"
#include "eventlog/evlog_nv.h"
#include "eventlog/evlog_state.h"
#include "kernel/base/doa.h"
#include "kernel/kotime_zone.h"
#include "kernel/rtk_lock.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/vlm.h"

namespace {

doaPool* g_pool;
RtkIdent g_cs;
EventLogHandle g_predefined[EVLOG_PREDEFINED_COUNT];

EventLogHandleRecord* recordOf(EventLogHandle handle) {
  if (!g_pool || handle < EVLOG_PREDEFINED_COUNT) return nullptr;
  doaHandle h = doaGetHandleByData(g_pool, reinterpret_cast<const void*>(handle));
  // Any address inside a slot finds that slot; only its start is a handle.
  if (!h || !doaIsActive(g_pool, h) || doaGetObjectData(g_pool, h) != reinterpret_cast<void*>(handle)) return nullptr;
  auto* r = reinterpret_cast<EventLogHandleRecord*>(handle);
  return r->magic == EVLOG_HANDLE_MAGIC ? r : nullptr;
}

EventLogHandleRecord* activeAfter(doaHandle h) {
  for (h = doaGetNextHandle(g_pool, h); h; h = doaGetNextHandle(g_pool, h)) {
    auto* r = static_cast<EventLogHandleRecord*>(doaGetObjectData(g_pool, h));
    if (r && r->magic == EVLOG_HANDLE_MAGIC) return r;
  }
  return nullptr;
}

// A pool element that cannot be found yet, with a zeroed state; null when
// the pool is full or no memory is left. Under the global lock.
EventLogHandleRecord* newHandle() {
  auto* s = new (std::nothrow) EventLogState{};
  if (!s) return nullptr;
  doaHandle h = doaNewObject(g_pool);
  auto* r = h ? static_cast<EventLogHandleRecord*>(doaGetObjectDataUnchecked(g_pool, h)) : nullptr;
  if (!r) {
    delete s;
    return nullptr;
  }
  r->magic = EVLOG_HANDLE_MAGIC;
  r->poolIndex = doaHandleToIndex(g_pool, h);
  r->state = s;
  s->handle = reinterpret_cast<EventLogHandle>(r);
  return r;
}

void freeHandle(EventLogHandleRecord* r) {
  EventLogState* s = r->state;
  r->magic = 0;
  doaFreeObject(g_pool, doaGetHandleByData(g_pool, r));
  delete s;
}

// Binds a handle whose state holds the module's address and memory type
// to the module's sections, its lock, the NV flusher and its flush task,
// and makes it findable.
uint16_t evlogOpen(EventLogHandleRecord* r) {
  EventLogState* s = r->state;
  char csName[24];
  std::snprintf(csName, sizeof csName, "evlogDCS_%lx", static_cast<unsigned long>(s->handle));
  if (RtkCreateCriticalSection(csName, &s->cs) != 0) return 31249;
  s->index = -1;
  EventLogControl* control = nullptr;
  uint8_t* ring = nullptr;
  if (!MO_get_name(s->image, MO_NAME_DISPLAY, s->name, sizeof s->name) ||
      !evlogImageSections(s->image, &control, &ring)) {
    RtkDeleteCriticalSection(s->cs);
    return 31248;
  }
  evlogRingBind(&s->ring, control, ring, control->DataSize);
  // A control block that does not match its ring (power lost while it was
  // written) is recomputed from the records before anything walks it.
  if (evlogCheckControl(&s->ring) != EVLOG_OK && !evlogCheckRing(control, ring)) evlogClearData(&s->ring);
  s->saveOffset = static_cast<int32_t>(control->WriteOffset);
  if (s->memType != EVLOG_MEM_DRAM && !evlogNvRegister(s)) {
    RtkDeleteCriticalSection(s->cs);
    return 31264;
  }
  evlogGlobalLock();
  uint16_t status = evlogStartFlushTask(s);
  if (status == 0) doaActivateObject(g_pool, doaGetHandleByData(g_pool, r));
  evlogGlobalUnlock();
  if (status != 0) RtkDeleteCriticalSection(s->cs);
  return status;
}

bool nameInUse(const char* name) {
  for (EventLogHandleRecord* r = evlogPoolFirst(); r; r = evlogPoolNext(r))
    if (std::strcmp(r->state->name, name) == 0) return true;
  return false;
}

}  // namespace

uint16_t evlogPoolInit() {
  if (!g_pool) g_pool = doaCreate(sizeof(EventLogHandleRecord), 128);
  if (!g_cs && RtkCreateCriticalSection("KoLogApiCS", &g_cs) != 0) return 31241;
  return g_pool ? 0 : 31241;
}

void evlogGlobalLock() { RtkEnterCriticalSection(g_cs); }
void evlogGlobalUnlock() { RtkLeaveCriticalSection(g_cs); }

EventLogHandleRecord* evlogPoolFirst() { return g_pool ? activeAfter(0) : nullptr; }
EventLogHandleRecord* evlogPoolNext(EventLogHandleRecord* record) {
  return g_pool && record ? activeAfter(doaGetHandleByData(g_pool, record)) : nullptr;
}

EventLogState* evlogStateOf(EventLogHandle handle) {
  EventLogHandleRecord* r = recordOf(handle);
  return r ? r->state : nullptr;
}

EventLogHandle evlogPredefined(uint32_t index) {
  return index < EVLOG_PREDEFINED_COUNT ? g_predefined[index] : 0;
}
void evlogSetPredefined(uint32_t index, EventLogHandle handle) {
  if (index < EVLOG_PREDEFINED_COUNT) g_predefined[index] = handle;
}

EventLogState* evlogResolve(EventLogHandle handleOrIndex) {
  if (handleOrIndex < EVLOG_PREDEFINED_COUNT) return evlogStateOf(g_predefined[handleOrIndex]);
  return evlogStateOf(handleOrIndex);
}

EventLogHandle evlogFindByName(const char* name) {
  for (EventLogHandleRecord* r = evlogPoolFirst(); r && name; r = evlogPoolNext(r))
    if (std::strcmp(r->state->name, name) == 0) return reinterpret_cast<EventLogHandle>(r);
  return 0;
}

uint16_t evlogOpenImage(void* image, uint32_t size, uint32_t memType, EventLogHandle* out) {
  if (!g_pool) return 31244;
  if (!image || size < MO_HEADER_SIZE) return 31248;
  // The module functions trust the header's length; only the store's
  // record of the entry tells whether that many bytes are really there.
  if (moGetLong(static_cast<const uint8_t*>(image) + 14) != size) return 31248;
  evlogGlobalLock();
  EventLogHandleRecord* r = newHandle();
  uint16_t status = r ? 0 : 31249;
  if (r) {
    EventLogState* s = r->state;
    s->image = image;
    s->imageLength = size;
    s->memType = memType;
    status = evlogOpen(r);
    if (status == 0) {
      RtkEnterCriticalSection(s->cs);
      s->ring.control->Version = EVLOG_VERSION;
      s->ring.control->TimeZone = static_cast<int16_t>(GetTimeOffset());
      s->ring.control->DaylightSaving = 0;
      RtkLeaveCriticalSection(s->cs);
      *out = s->handle;
    } else {
      freeHandle(r);
    }
  }
  evlogGlobalUnlock();
  return status;
}

uint16_t evlogDestroy(EventLogHandle handle) {
  evlogGlobalLock();
  EventLogHandleRecord* r = recordOf(handle);
  if (!r) {
    evlogGlobalUnlock();
    return 31244;
  }
  EventLogState* s = r->state;
  // No longer found, but not handed out again before its module is gone:
  // the NV flusher may still ask for the old module's copy by this handle.
  doaDeactivateObject(g_pool, doaGetHandleByData(g_pool, r));
  for (auto& p : g_predefined)
    if (p == handle) p = 0;
  evlogGlobalUnlock();
  // Writers that resolved the handle before it went hold the lock.
  RtkEnterCriticalSection(s->cs);
  RtkLeaveCriticalSection(s->cs);
  evlogStopFlushTask(s);
  uint16_t status = evlogDeleteModule(s->image, s->moHandle);
  RtkDeleteCriticalSection(s->cs);
  evlogGlobalLock();
  freeHandle(r);
  evlogGlobalUnlock();
  return status;
}

uint16_t evlogCreateWithFlags(const char* name, uint32_t ringSize, uint32_t flags, uint32_t memType,
                              EventLogHandle* out) {
  if (!name || !out) return 31248;
  if (ringSize < EVLOG_MIN_RING_SIZE) return 31251;
  if (std::strncmp(name, "::", 2) == 0) name += 2;
  if (!*name || std::strlen(name) >= EVLOG_NAME_SIZE) return 31248;
  if (!g_pool) return 31249;
  evlogGlobalLock();
  const bool inUse = nameInUse(name);
  EventLogHandleRecord* r = inUse ? nullptr : newHandle();
  uint16_t status = inUse ? 31246 : r ? 0 : 31249;
  EvlogModule module{};
  if (!status) status = evlogCreateModule(name, flags, ringSize, memType, &module);
  if (!status) {
    EventLogState* s = r->state;
    s->image = module.image;
    s->imageLength = module.length;
    s->moHandle = module.moHandle;
    s->memType = memType;
    status = evlogOpen(r);
    if (status) {
      evlogDeleteModule(module.image, module.moHandle);
    } else {
      evlogClearData(&s->ring);
      VlmFlushSyncModuleMemory(module.image);
      *out = s->handle;
    }
  }
  if (r && status) freeHandle(r);
  evlogGlobalUnlock();
  return status;
}

uint16_t evlogCreate(const char* name, uint32_t ringSize, uint32_t memType, EventLogHandle* out) {
  return evlogCreateWithFlags(name, ringSize, evlogDefaultCreateFlags(), memType, out);
}
