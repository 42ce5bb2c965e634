#include "eventlog/evlog_nv.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "eventlog/evlog_check.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kMinFlushBuffer = 307200;
uint8_t* g_buffer;
uint32_t g_bufferSize;

int32_t nvCallback(void* user, NvFlushSegment* segments) {
  // Only compared, not followed, until the pool vouches for it; the global
  // lock keeps a destroy from freeing the state while the copy is built.
  auto* s = static_cast<EventLogState*>(user);
  evlogGlobalLock();
  int32_t n = !evlogHandleOf(s) ? -1 : segments ? createSaveModule(s, segments) : 0;
  evlogGlobalUnlock();
  return n;
}

}  // namespace

uint16_t evlogModuleCreate(const char* name, uint32_t ringSize, uint32_t memType, void** image) {
  uint32_t length = evlogImageLength(name, ringSize);
  void* data = nullptr;
  if (memType == EVLOG_MEM_DRAM) {
    data = std::calloc(1, length);
    if (!data) return 31249;
  } else {
    void* existing = nullptr;
    uint32_t type = 0, size = 0;
    if (NvGet(name, &existing, &type, &size) == 0) return 31292;
    if (NvAlloc(name, memType, length, NV_CREATE, &data) != 0 || !data) return 31248;
    std::memset(data, 0, length);
  }
  evlogImageBuild(data, name, ringSize, 0);
  if (memType != EVLOG_MEM_DRAM) NvFlushSync(data);
  *image = data;
  return 0;
}

uint16_t evlogModuleRemove(void* image, uint32_t memType) {
  if (memType == EVLOG_MEM_DRAM) {
    std::free(image);
    return 0;
  }
  // By its data: the logbook holds the block's one use, which a removal by
  // name (taking a second use) would never drop.
  return NvFree(image) == 0 ? 0 : 31250;
}

bool evlogNvRegister(EventLogState* state) {
  return NvAddFlushCallback(state, state->image, nvCallback, state);
}

void evlogFlush(EventLogHandle handle, uint32_t flags) {
  EventLogState* s = evlogStateOf(handle);
  if (!s || s->memType == EVLOG_MEM_DRAM) return;
  RtkEnterCriticalSection(s->cs);
  if (flags & 2) s->saveOffset = -1;
  s->dirty = true;
  RtkLeaveCriticalSection(s->cs);
  debugLog("ELS", 1, __LINE__, __FILE__, __func__, "flush %s", s->name);
  NvIterateBlocks(s->image);
}

const uint8_t* evlogFlushBuffer() { return g_buffer; }

int32_t createSaveModule(EventLogState* s, NvFlushSegment* segments) {
  RtkEnterCriticalSection(s->cs);
  if (!s->dirty) {
    RtkLeaveCriticalSection(s->cs);
    return 0;
  }
  s->dirty = false;
  EventLogControl before = *s->ring.control;
  int32_t oldSave = s->saveOffset;
  RtkLeaveCriticalSection(s->cs);
  uint32_t length = s->imageLength;
  if (length > g_bufferSize) {
    uint32_t size = length > kMinFlushBuffer ? length : kMinFlushBuffer;
    auto* grown = static_cast<uint8_t*>(std::realloc(g_buffer, size));
    if (!grown) return 0;
    g_buffer = grown;
    g_bufferSize = size;
  }
  // The module is copied without the lock so that writers are not held up;
  // a copy taken while they wrote is checked before it is handed out.
  std::memcpy(g_buffer, s->image, length);
  const auto controlOffset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(s->ring.control) -
                                                   static_cast<uint8_t*>(s->image));
  const auto ringOffset = static_cast<uint32_t>(s->ring.data - static_cast<uint8_t*>(s->image));
  EventLogControl copied;
  std::memcpy(&copied, g_buffer + controlOffset, sizeof copied);
  RtkEnterCriticalSection(s->cs);
  bool changed = std::memcmp(&before, &copied, sizeof copied) != 0 || s->saveOffset != oldSave;
  RtkLeaveCriticalSection(s->cs);
  if (changed) {
    if (!evlogCheckConsistency(g_buffer, &copied)) {
      debugLog("ELS", 1, __LINE__, __FILE__, __func__, "%s",
               "consistency check failed - next time flush the whole module");
      evlogFlush(evlogHandleOf(s), 2);
      return 0;
    }
  }
  RtkEnterCriticalSection(s->cs);
  if (oldSave == -1 || s->saveOffset != -1) s->saveOffset = static_cast<int32_t>(copied.WriteOffset);
  RtkLeaveCriticalSection(s->cs);
  debugLog("ELS", 1, __LINE__, __FILE__, __func__, "flush done - saveOff: %lu, writeOff: %lu",
           static_cast<unsigned long>(oldSave), static_cast<unsigned long>(copied.WriteOffset));
  const auto base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_buffer));
  int32_t n = 0;
  auto add = [&](uint32_t offset, uint32_t len) { segments[n++] = {base, offset, offset, len}; };
  if (oldSave == -1) {
    debugLog("ELS", 1, __LINE__, __FILE__, __func__, "flush whole module 0x%08X", base);
    add(0, length);
    return n;
  }
  uint32_t sOff = static_cast<uint32_t>(oldSave), w = copied.WriteOffset;
  if (sOff < w) {
    add(ringOffset + sOff, w - sOff);
  } else if (w < sOff) {
    add(ringOffset + sOff, copied.DataSize - sOff);
    if (w != 0) add(ringOffset, w);
  }
  add(controlOffset, sizeof(EventLogControl));
  return n;
}
