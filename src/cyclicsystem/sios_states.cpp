// State broadcasts and the switches of the cycle-time check.
#include <cstddef>

#include "cyclicsystem/sios_state.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "kernel/rtk_lock.h"

namespace {

// The cast applies no offset, so link must stay the first member; the static_assert below stops
// the build if it moves.
SiosNotification* recordOf(kolistNode* node) { return reinterpret_cast<SiosNotification*>(node); }

// The next node is read only after the visit, so a visitor must leave its record linked.
template <typename Visit>
void forEachLocked(Visit visit) {
  RtkEnterCriticalSection(g_sios.listLock);
  for (kolistNode* node = kolistNext(kolistHeadAsNode(&g_sios.list)); node; node = kolistNext(node)) {
    visit(recordOf(node));
  }
  RtkLeaveCriticalSection(g_sios.listLock);
}

// Off adds one and on takes one away, so two calls of siosCheckCycleTimeAllOff need two of
// siosCheckCycleTimeAllOn to bring offCount back.
void switchTaskClassChecks(int32_t delta, uint32_t tickActive) {
  forEachLocked([delta](SiosNotification* n) {
    if (n->kind == 2 || n->kind == 6) n->offCount.fetch_add(delta);
  });
  DdNtHwTickActiveSet(tickActive);
}

}  // namespace

static_assert(offsetof(SiosNotification, link) == 0, "a list node is its record");

// Callbacks run in the caller's task with listLock held, so a slow one delays whoever waits for
// the list.
void siosBroadcastState(uint32_t state) {
  forEachLocked([state](SiosNotification* n) {
    if (n->stateCallback) n->stateCallback(n->stateArg, state);
  });
}

extern "C" int32_t siosSetStateCallback(SiosNotification* n, SiosStateCallback callback, void* argument) {
  if (!n) return SIOS_E_NULL_RECORD;
  n->stateCallback = callback;
  n->stateArg = argument;
  // Broadcasts tell only later changes, so a new callback first gets both current states, running
  // before exception.
  if (callback) {
    callback(argument, g_sios.running.load() ? SIOS_STATE_RUNNING : SIOS_STATE_STOPPED);
    callback(argument, g_sios.excEnabled.load() ? SIOS_STATE_EXC_ENABLED : SIOS_STATE_EXC_DISABLED);
  }
  return 0;
}

extern "C" int32_t siosCheckCycleTimeOn(SiosNotification* n) {
  if (!n) return SIOS_E_NULL_RECORD;
  n->offCount.fetch_sub(1);
  return 0;
}

extern "C" int32_t siosCheckCycleTimeAllOff(void) {
  switchTaskClassChecks(1, 0);
  return 0;
}

extern "C" int32_t siosCheckCycleTimeAllOn(void) {
  switchTaskClassChecks(-1, 1);
  return 0;
}

extern "C" int32_t siosCheckCycleTimeIoEnable(void) {
  // Callbacks run before the store, so one that reads excEnabled here can still find the old
  // value.
  siosBroadcastState(SIOS_STATE_EXC_ENABLED);
  g_sios.excEnabled.store(1);
  return 0;
}

extern "C" int32_t siosCheckStub(void*, void*) { return 0; }

// The job generation of this system is always 1.
extern "C" int32_t siosCalcHalfSlack(int32_t a) { return (1 - a) >> 1; }
