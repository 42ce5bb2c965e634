/*
 * Passes logbook calls from lower layers to functions installed at run time and held in two atomic
 * pointers. Formatted text goes through the ASCII write, which looks for a hook first and then for
 * a write already running on the same thread.
 */
#include "diagnostics/evlog_port.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// What a write answers while no event logger is installed.
constexpr uint16_t kNoEventLogger = 31241;

thread_local bool t_inside = false;
std::atomic<uintptr_t (*)(uint32_t)> g_idToHandle{nullptr};
std::atomic<uint16_t (*)(uintptr_t, uint32_t, const char*)> g_writeAscii{nullptr};

}  // namespace

extern "C" {

void evlogPortSetHooks(const EvlogPortHooks* hooks) {
  g_idToHandle.store(hooks ? hooks->idToHandle : nullptr, std::memory_order_release);
  g_writeAscii.store(hooks ? hooks->writeAscii : nullptr, std::memory_order_release);
}

uintptr_t evlogPortIdToHandle(uint32_t index) {
  auto hook = g_idToHandle.load(std::memory_order_acquire);
  return hook ? hook(index) : 0;
}

uint16_t evlogPortWriteAscii(uintptr_t handle, uint32_t eventId, const char* text) {
  auto hook = g_writeAscii.load(std::memory_order_acquire);
  // Tested before the nesting flag, so 31241 means no logger, while a dropped nested write answers
  // 0.
  if (!hook) return kNoEventLogger;
  if (t_inside) return 0;
  // The flag is per thread: other tasks can still write while this one is in the hook.
  t_inside = true;
  uint16_t status = hook(handle, eventId, text);
  t_inside = false;
  return status;
}

uint16_t evlogPortWriteText(uintptr_t handle, uint32_t eventId, const char* format, ...) {
  char text[256] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  return evlogPortWriteAscii(handle, eventId, text);
}

}  // extern "C"
