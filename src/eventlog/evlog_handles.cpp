// The handle pool, the predefined table and the lifetime of a logbook.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "eventlog/evlog_check.h"
#include "eventlog/evlog_nv.h"
#include "eventlog/evlog_state.h"
#include "kernel/base/doa.h"
#include "kernel/base/koonce.h"
#include "kernel/rtk_lock.h"
#include "startup/module/mo_image.h"

namespace {

doaPool* g_pool;
RtkIdent g_cs;
EventLogHandle g_predefined[EVLOG_PREDEFINED_COUNT];

EventLogHandleRecord* recordOf(EventLogHandle handle) {
  if (!g_pool || handle < EVLOG_PREDEFINED_COUNT) return nullptr;
  doaHandle h = doaGetHandleByData(g_pool, reinterpret_cast<const void*>(handle));
  if (!h || !doaIsActive(g_pool, h)) return nullptr;
  auto* r = reinterpret_cast<EventLogHandleRecord*>(handle);
  return r->magic == EVLOG_HANDLE_MAGIC ? r : nullptr;
}

}  // namespace

uint16_t evlogPoolInit() {
  if (!g_pool) g_pool = doaCreate(sizeof(EventLogHandleRecord), 128);
  if (!g_cs && RtkCreateCriticalSection("KoLogApiCS", &g_cs) != 0) return 31241;
  return g_pool ? 0 : 31241;
}

void evlogGlobalLock() { RtkEnterCriticalSection(g_cs); }
void evlogGlobalUnlock() { RtkLeaveCriticalSection(g_cs); }

EventLogState* evlogStateOf(EventLogHandle handle) {
  EventLogHandleRecord* r = recordOf(handle);
  return r ? r->state : nullptr;
}

EventLogHandle evlogHandleOf(const EventLogState* state) {
  if (!g_pool || !state) return 0;
  for (doaHandle h = doaGetNextHandle(g_pool, 0); h; h = doaGetNextHandle(g_pool, h)) {
    auto* r = static_cast<EventLogHandleRecord*>(doaGetObjectData(g_pool, h));
    if (r && r->magic == EVLOG_HANDLE_MAGIC && r->state == state) return reinterpret_cast<EventLogHandle>(r);
  }
  return 0;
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

uint16_t evlogOpenImage(void* image, uint32_t size, uint32_t memType, EventLogHandle* out) {
  EventLogControl* control = nullptr;
  uint8_t* ring = nullptr;
  if (!g_pool) return 31244;
  if (!image || size < MO_HEADER_SIZE) return 31248;
  const auto* hdr = static_cast<const uint8_t*>(image);
  // The module functions trust the header's length; only the block's own
  // size tells whether that many bytes are really there.
  const uint32_t total = uint32_t(hdr[14]) << 24 | uint32_t(hdr[15]) << 16 | uint32_t(hdr[16]) << 8 | hdr[17];
  if (total != size || !evlogImageSections(image, &control, &ring)) return 31248;
  auto* s = new (std::nothrow) EventLogState{};
  if (!s) return 31249;
  s->index = -1;
  s->image = image;
  s->memType = memType;
  s->imageLength = size;
  MO_get_name(image, MO_NAME_BARE, s->name, sizeof s->name);
  evlogRingBind(&s->ring, control, ring, control->DataSize);
  // A control block that does not match its ring (power lost while it was
  // written) is recomputed from the records before anything walks it.
  if (evlogCheckControl(&s->ring) != EVLOG_OK && !evlogCheckRing(control, ring)) evlogClearData(&s->ring);
  s->ring.size = control->DataSize;
  s->saveOffset = static_cast<int32_t>(control->WriteOffset);
  if (RtkCreateCriticalSection(nullptr, &s->cs) != 0) {
    delete s;
    return 31294;
  }
  if (memType != EVLOG_MEM_DRAM && !evlogNvRegister(s)) {
    RtkDeleteCriticalSection(s->cs);
    delete s;
    return 31264;
  }
  evlogGlobalLock();
  doaHandle h = doaNewObject(g_pool);
  auto* r = h ? static_cast<EventLogHandleRecord*>(doaGetObjectDataUnchecked(g_pool, h)) : nullptr;
  if (!r) {
    evlogGlobalUnlock();
    RtkDeleteCriticalSection(s->cs);
    delete s;
    return 31249;
  }
  r->magic = EVLOG_HANDLE_MAGIC;
  r->poolIndex = doaHandleToIndex(g_pool, h);
  r->state = s;
  doaActivateObject(g_pool, h);
  evlogGlobalUnlock();
  *out = reinterpret_cast<EventLogHandle>(r);
  return 0;
}

uint16_t evlogDestroy(EventLogHandle handle) {
  evlogGlobalLock();
  EventLogHandleRecord* r = recordOf(handle);
  if (!r) {
    evlogGlobalUnlock();
    return 31244;
  }
  EventLogState* s = r->state;
  doaHandle h = doaGetHandleByData(g_pool, r);
  doaDeactivateObject(g_pool, h);
  r->magic = 0;
  for (auto& p : g_predefined)
    if (p == handle) p = 0;
  doaFreeObject(g_pool, h);
  evlogGlobalUnlock();
  // Writers that resolved the handle before it went hold the lock.
  RtkEnterCriticalSection(s->cs);
  RtkLeaveCriticalSection(s->cs);
  uint16_t status = evlogModuleRemove(s->image, s->memType);
  RtkDeleteCriticalSection(s->cs);
  delete s;
  return status;
}

uint16_t evlogCreate(const char* name, uint32_t ringSize, uint32_t memType, EventLogHandle* out) {
  if (!name || !out) return 31248;
  if (ringSize < EVLOG_MIN_RING_SIZE) return 31251;
  if (std::strncmp(name, "::", 2) == 0) name += 2;
  if (!*name || std::strlen(name) >= EVLOG_NAME_SIZE) return 31248;
  evlogGlobalLock();
  uint16_t status = 0;
  for (doaHandle h = doaGetNextHandle(g_pool, 0); h && !status; h = doaGetNextHandle(g_pool, h)) {
    auto* r = static_cast<EventLogHandleRecord*>(doaGetObjectData(g_pool, h));
    if (r && r->magic == EVLOG_HANDLE_MAGIC && std::strcmp(r->state->name, name) == 0) status = 31246;
  }
  void* image = nullptr;
  if (!status) status = evlogModuleCreate(name, ringSize, memType, &image);
  if (!status) {
    status = evlogOpenImage(image, evlogImageLength(name, ringSize), memType, out);
    if (status) evlogModuleRemove(image, memType);
  }
  evlogGlobalUnlock();
  return status;
}

EventLogHandle evlogFindByName(const char* name) {
  if (!g_pool) return 0;
  for (doaHandle h = doaGetNextHandle(g_pool, 0); h; h = doaGetNextHandle(g_pool, h)) {
    auto* r = static_cast<EventLogHandleRecord*>(doaGetObjectData(g_pool, h));
    if (r && r->magic == EVLOG_HANDLE_MAGIC && std::strcmp(r->state->name, name) == 0)
      return reinterpret_cast<EventLogHandle>(r);
  }
  return 0;
}
