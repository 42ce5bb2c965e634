/*
 * Keeps one replaceable user handler and calls it for nonzero exception numbers outside service
 * mode, answering 1 only when it accepts.
 */
#include <atomic>

#include "exception/exc.h"

namespace {

std::atomic<ExcTaskClassTrigger> g_trigger{nullptr};

}  // namespace

extern "C" void ExcSetTaskClassTrigger(ExcTaskClassTrigger trigger) { g_trigger = trigger; }

extern "C" int ExcCallUserHandler(uint32_t number) {
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // replaces it.
  ExcTaskClassTrigger trigger = g_trigger.load();
  if (number == 0 || !trigger || excIsServiceMode()) return 0;
  return trigger(number) ? 1 : 0;
}
