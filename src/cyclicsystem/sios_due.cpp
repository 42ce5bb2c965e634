// The due queue: a binary min-heap of (due time, slot) in scheduler time,
// compared as signed differences so that due times may wrap. Entries leave
// lazily: a slot marked for removal is dropped when it reaches the root.
// Scheduler task only, except the removal marks.
#include <cassert>

#include "cyclicsystem/sios_state.h"
#include "kernel/er_write.h"
#include "kernel/sysstate.h"

namespace {

constexpr uint32_t kCheckRole = 3;
constexpr uint8_t kBootDiagnosisOrError = 0x20 | 0x40;

bool earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

void siftDown(uint32_t i) {
  SiosDue* h = g_sios.heap;
  uint32_t count = g_sios.heapCount;
  SiosDue entry = h[i];
  for (;;) {
    uint32_t child = 2 * i;
    if (child > count) break;
    if (child + 1 <= count && earlier(h[child + 1].due, h[child].due)) ++child;
    if (!earlier(h[child].due, entry.due)) break;
    h[i] = h[child];
    i = child;
  }
  h[i] = entry;
}

void deleteRoot() {
  g_sios.heap[1] = g_sios.heap[g_sios.heapCount];
  --g_sios.heapCount;
  if (g_sios.heapCount > 0) siftDown(1);
}

SysStateBlock* stateBlock() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

void violation(SiosNotification* n) {
  n->violationCount.fetch_add(1);
  SysStateBlock* sb = stateBlock();
  if (n->excTask) {
    if (sb->runReached && !sb->serviceMode) siosExcRaise()(n->excTask, n->excParam, n->excCode, nullptr);
    else ER_write_string(n->excCode, 0, ER_TYPE_WARNING, 0, n->name);
  } else if (!(sb->bootMode & kBootDiagnosisOrError) && g_sios.excEnabled.load()) {
    siosExcRaise()(0, n->excParam, n->excCode, nullptr);
  }
}

void afterCheck(SiosNotification* n, uint8_t result) {
  bool on = n->offCount.load() <= 0;
  if (result == 1) {
    n->missCount = 0;
    n->enabledStart.store(1);
    n->enabledOutput.store(1);
  } else {
    if (on && n->armed) ++n->missCount;
    if (n->missCount > n->tolerance.load() && g_sios.running.load()) violation(n);
  }
  n->armed = on;
  if (n->deferredStop.exchange(0)) {
    siosSlotMarkRemoval(n->start.slot);
    siosSlotMarkRemoval(n->output.slot);
    siosSlotMarkRemoval(n->check.slot);
  }
}

void runSub(SiosSub* b) {
  if (!b->enabled->load()) return;
  uint8_t result = b->callback(b->arg);
  SiosNotification* n = b->owner;
  if ((b->phase & kCheckRole) == kCheckRole) afterCheck(n, result);
  // A start or output that did its work waits for the next successful
  // check, unless the notification has none.
  else if (result == 1) b->enabled->store(n->enabledCheck.load() == 0 ? 1 : 0);
}

}  // namespace

void siosSlotMarkRemoval(uint32_t slot) {
  if (slot == 0) return;
  std::atomic<int32_t>& period = g_sios.slots[slot].period;
  int32_t p = period.load();
  while (p > 0 && !period.compare_exchange_weak(p, -1)) {
  }
}

void siosDueInsert(uint32_t due, uint32_t slot) {
  // Each slot has at most one entry, and there are as many entries as slots.
  assert(g_sios.heapCount < SIOS_SLOT_COUNT);
  SiosDue* h = g_sios.heap;
  uint32_t i = ++g_sios.heapCount;
  while (i > 1 && earlier(due, h[i / 2].due)) {
    h[i] = h[i / 2];
    i /= 2;
  }
  h[i] = {due, slot};
}

void siosRunDue(uint32_t limit) {
  while (g_sios.heapCount > 0 && static_cast<int32_t>(limit - g_sios.heap[1].due) > 0) {
    uint32_t s = g_sios.heap[1].slot;
    SiosSlot& slot = g_sios.slots[s];
    int32_t period = slot.period.load();
    if (period > 0) {
      // Unsubscription clears `sub` from another task at any time; the
      // record itself stays until the scheduler frees it between passes.
      if (SiosSub* b = slot.sub.load()) runSub(b);
      g_sios.heap[1].due += static_cast<uint32_t>(period);
    }
    if (slot.period.load() <= 0) {
      slot.period.store(0);
      deleteRoot();
    } else {
      siftDown(1);
    }
  }
}
