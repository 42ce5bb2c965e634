/*
 * Sends logbook writes to an installed event logger, or turns them into debug-log lines while none
 * is installed. A formatted write is rendered into a local buffer and handed to the ASCII write,
 * which picks between hook and debug log. Legacy ER entries go straight to the debug log, whether
 * or not hooks are set. Both debug-log paths share one per-thread flag that stops them from
 * nesting.
 */
#include "diagnostics/evlog_bridge.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/er_write.h"

namespace {

constexpr int32_t kLevel = 1;
thread_local bool t_inside = false;
std::atomic<uintptr_t (*)(uint32_t)> g_idToHandle{nullptr};
std::atomic<uint16_t (*)(uintptr_t, uint32_t, const char*)> g_writeAscii{nullptr};

// Only the outermost guard on a thread clears the flag. A nested guard found it already set, so
// its destructor leaves it alone for the outer write that is still running.
class Reentry {
 public:
  Reentry() : first_(!t_inside) { t_inside = true; }
  ~Reentry() {
    if (first_) t_inside = false;
  }
  bool first() const { return first_; }

 private:
  bool first_;
};

// The same line the stand-in writer puts on stderr, e.g.
// "warning 2075: clock set: -3600 [sec]".
void erToDebugLog(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text) {
  Reentry guard;
  if (!guard.first()) return;
  char line[360];
  ER_formatEntry(line, sizeof line, errorNumber, info, type, tag, text);
  debugLog(EVLOG_BRIDGE_COMPONENT, kLevel, __LINE__, __FILE__, __func__, "%s", line);
}

}  // namespace

extern "C" {

uintptr_t eventLogIdToHandle(uint32_t index) {
  auto hook = g_idToHandle.load(std::memory_order_acquire);
  return hook ? hook(index) : 0;
}

uint16_t eventLogWriteAscii(uintptr_t handle, uint32_t eventId, const char* text) {
  // The pointer is loaded once into a local, so a hook removed by another thread cannot turn null
  // between test and call.
  if (auto hook = g_writeAscii.load(std::memory_order_acquire)) return hook(handle, eventId, text);
  Reentry guard;
  if (!guard.first()) return 0;
  debugLog(EVLOG_BRIDGE_COMPONENT, kLevel, __LINE__, __FILE__, __func__, "logbook 0x%08x event 0x%08x: %s",
           static_cast<unsigned>(handle), static_cast<unsigned>(eventId), text ? text : "");
  return 0;
}

uint16_t eventLogWriteText(uintptr_t handle, uint32_t eventId, const char* format, ...) {
  // A null format leaves this empty and still writes an entry; longer texts are cut to 255
  // characters.
  char text[256] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  return eventLogWriteAscii(handle, eventId, text);
}

void evlogBridgeInstall(void) { ER_setWriteHook(erToDebugLog); }

void evlogBridgeSetHooks(const EvlogBridgeHooks* hooks) {
  g_idToHandle.store(hooks ? hooks->idToHandle : nullptr, std::memory_order_release);
  g_writeAscii.store(hooks ? hooks->writeAscii : nullptr, std::memory_order_release);
}

}  // extern "C"
