#include "eventlog/evlog_nv.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "eventlog/evlog_check.h"
#include "kernel/rtk_lock.h"
#include "startup/module/mo_handle.h"

namespace {

constexpr uint32_t kMinFlushBuffer = 307200;
uint8_t* g_buffer;
uint32_t g_bufferSize;
// The module the flush in progress holds. The NV flusher is one task that
// asks for the list and reports the end of that flush before it serves
// the next block, so one slot is enough, and the end releases it even
// when the logbook went away in between.
MoHandle* g_flushHeld;

}  // namespace

bool evlogNvRegister(EventLogState* state) {
  return NvAddFlushCallback(state, state->image, evlogNvCallback, reinterpret_cast<void*>(state->handle));
}

int32_t evlogNvCallback(void* user, NvFlushSegment* segments) {
  const auto handle = reinterpret_cast<EventLogHandle>(user);
  if (!segments) {
    if (g_flushHeld) moDetach(g_flushHeld);
    g_flushHeld = nullptr;
    return evlogStateOf(handle) ? 0 : -1;
  }
  // The global lock keeps a destroy from freeing the state while the copy
  // is built.
  evlogGlobalLock();
  EventLogState* s = evlogStateOf(handle);
  int32_t n = s ? 0 : -1;
  // A module that is installed is kept for the copy; one being removed is
  // left alone. A logbook whose module is no module object yet (before
  // the start-up installed the modules) is the store entry's only user.
  if (s && (!s->moHandle || moAttach(s->moHandle))) {
    g_flushHeld = s->moHandle;
    n = createSaveModule(s, segments);
  }
  evlogGlobalUnlock();
  return n;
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
      evlogFlush(s->handle, 2);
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
