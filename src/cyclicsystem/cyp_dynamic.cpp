// Dynamic programs: a callback with its argument, hung into a class at run
// time. They have no init and no exit part and start straight as running.
#include <atomic>

#include "cyclicsystem/cyp_state.h"
#include "kernel/base/kores.h"

namespace {

std::atomic<int> g_defaultMajor{-1};

uint8_t defaultMajor() {
  int v = g_defaultMajor.load();
  return v < 0 ? 0 : static_cast<uint8_t>(v);
}

}  // namespace

extern "C" {

void cypSetDefaultOrder(uint8_t orderMajor) {
  int unset = -1;
  g_defaultMajor.compare_exchange_strong(unset, orderMajor);
}

cypRecord* cypCreateDynamicProgPrio(cypCallback callback, void* argument, uint32_t tcNo, uint8_t orderMajor,
                                    uint8_t orderMinor, const char* name) {
  if (!callback) return nullptr;
  const char* shared = nullptr;
  if (name && *name) {
    shared = kostrpartAlloc(koresGetStrPart("COMM"), name);
    if (!shared) return nullptr;
  }
  char className[TC_NAME_MAX];
  TcRecord* tc = TcNo2Name(tcNo, className, sizeof className) ? TcGetHandle(className) : nullptr;
  cypRecord* r = tc ? cypCreateProg(nullptr) : nullptr;
  if (!r) {
    if (shared) kostrpartFree(koresGetStrPart("COMM"), shared);
    return nullptr;
  }
  r->callback = callback;
  r->callbackArg = argument;
  r->name = shared;
  r->skipInit = r->initDone = 1;
  r->skipExit = 1;
  if (!cypInsert(r, tc, orderMajor, orderMinor)) {
    cypRelease(r);
    return nullptr;
  }
  // A program the class cannot run is not left behind in its chain.
  if (TcStartCyclicIfRequired(tc) != 0) {
    cypUnlink(r);
    cypRelease(r);
    return nullptr;
  }
  cypEnable(r);
  cypSetState(r, CYP_STATE_RUNNING);
  return r;
}

cypRecord* cypCreateDynamicProgEx(cypCallback callback, void* argument, uint32_t tcNo, uint8_t orderMinor,
                                  const char* name) {
  return cypCreateDynamicProgPrio(callback, argument, tcNo, defaultMajor(), orderMinor, name);
}

}  // extern "C"
