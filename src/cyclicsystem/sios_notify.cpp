// Subscription, activation, deactivation and removal of notifications.
// The scheduler task owns the slot table's scheduled state and the due
// queue: subscribers reach them through jobs on the record's own client.
#include <cstring>
#include <new>

#include "cyclicsystem/sios_state.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "kernel/rtk_task.h"

namespace {

SiosSub* subsOf(SiosNotification* n, SiosSub** out) {
  out[0] = &n->start;
  out[1] = &n->output;
  out[2] = &n->check;
  return out[0];
}

// Phase 0 means that the kind has no place for this role: a start callback given with kind 0 is
// kept in the record but gets no slot and never runs.
bool needsSlot(const SiosSub& s) { return s.phase != 0 && s.callback; }

void initSub(SiosSub* s, SiosNotification* n, std::atomic<uint32_t>* enabled, SiosCallback cb, void* arg) {
  s->owner = n;
  s->enabled = enabled;
  s->callback = cb;
  s->arg = arg;
}

// All or nothing: a notification that cannot have every callback it asked
// for scheduled is refused instead of running some of them.
int32_t allocateSlotsJob(void* argument) {
  auto* n = static_cast<SiosNotification*>(argument);
  SiosSub* subs[3];
  subsOf(n, subs);
  uint32_t needed = 0;
  for (SiosSub* s : subs) needed += needsSlot(*s) ? 1 : 0;
  uint32_t free = 0;
  for (uint32_t i = 1; i <= SIOS_SLOT_COUNT; ++i) {
    // A slot is free only when both fields are clear. After an unsubscription `sub` is null at
    // once, but the period of a scheduled slot stays -1 until the due queue drops the old entry;
    // reusing the slot before that would give it two entries.
    if (!g_sios.slots[i].sub.load() && g_sios.slots[i].period.load() == 0) ++free;
  }
  if (free < needed) {
    n->slotsMissing = 1;
    return 0;
  }
  // Slots count from 1 because slot 0 stands for none. The search needs no end test, since the
  // count above proved enough free slots and only this task takes them.
  uint32_t next = 1;
  for (SiosSub* s : subs) {
    if (!needsSlot(*s)) continue;
    while (g_sios.slots[next].sub.load() || g_sios.slots[next].period.load() != 0) ++next;
    g_sios.slots[next].sub.store(s);
    s->slot = next;
  }
  return 0;
}

int32_t activateJob(void* argument) {
  auto* n = static_cast<SiosNotification*>(argument);
  uint64_t t = siosSchedTime();
  // The first multiple of the period strictly after now. With a period of 2 ticks (512) and t =
  // 1152, 1152 - 128 + 512 = 1536, the start of tick 6; a start at offset 1 tick and phase 41 is
  // then due at 1536 + 256 + 41 = 1833.
  uint64_t boundary = t - t % n->period + n->period;
  SiosSub* subs[3];
  subsOf(n, subs);
  for (SiosSub* s : subs) {
    if (s->slot == 0) continue;
    SiosSlot& slot = g_sios.slots[s->slot];
    if (slot.sub.load() != s || slot.period.load() != 0) continue;
    slot.period.store(static_cast<int32_t>(n->period));
    siosDueInsert(static_cast<uint32_t>(boundary + s->offset + s->phase), s->slot);
    s->enabled->store(1);
  }
  return 0;
}

void unlink(SiosNotification* n) {
  RtkEnterCriticalSection(g_sios.listLock);
  kolistDelete(&n->link);
  RtkLeaveCriticalSection(g_sios.listLock);
}

// Counterpart of the placement new in siosSubscribeNotification. The client is not freed here,
// because in freeJob the scheduler still touches it after the job returns.
void destroy(SiosNotification* n) {
  n->~SiosNotification();
  RtkFreeMemory(n);
}

// Runs between two passes, so none of the record's callbacks is running,
// and its slots no longer lead to it.
int32_t freeJob(void* argument) {
  auto* n = static_cast<SiosNotification*>(argument);
  unlink(n);
  destroy(n);
  return 0;
}

void waitIdle(SiosClient* c) {
  while (c->busy.load()) RtkSleepTaskUsec(g_sios.tickUsec);
}

}  // namespace

extern "C" int32_t siosSubscribeNotification(const char* name, uint32_t kind, SiosCallback start, void* startArg,
                                             SiosCallback check, void* checkArg, SiosCallback output,
                                             void* outputArg, int32_t periodTicks, int32_t offsetTicks,
                                             int32_t outputOffsetTicks, int32_t tolerance,
                                             SiosNotification** record) {
  if (!record) return SIOS_E_NOTIFY;
  *record = nullptr;
  if (!siosTimingFits(periodTicks, offsetTicks, outputOffsetTicks) || tolerance < 0) return SIOS_E_NOTIFY;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(SiosNotification), 0, &memory) != RTK_OK) return SIOS_E_NOTIFY;
  auto* n = new (memory) SiosNotification();
  if (name) std::strncpy(n->name, name, SIOS_NAME_MAX);
  n->kind = kind;
  n->period = static_cast<uint32_t>(periodTicks) * 256;
  n->tolerance.store(static_cast<uint32_t>(tolerance));
  n->excCode = SIOS_EXC_CYCLE_TIME;
  // Starts with the check switched off; siosLayoutNotification sets the count to 0 for the kinds
  // whose check is on from the beginning, so this must come before it.
  n->offCount.store(1);
  initSub(&n->start, n, &n->enabledStart, start, startArg);
  initSub(&n->output, n, &n->enabledOutput, output, outputArg);
  initSub(&n->check, n, &n->enabledCheck, check, checkArg);
  if (!siosLayoutNotification(n, kind, static_cast<uint32_t>(periodTicks), static_cast<uint32_t>(offsetTicks),
                              static_cast<uint32_t>(outputOffsetTicks))) {
    destroy(n);
    return SIOS_E_NOTIFY;
  }
  // Linked before the client is made, because siosUnsubscribeNotification, used for cleanup from
  // here on, unlinks the record in either of its branches.
  kolistNodeInit(&n->link);
  RtkEnterCriticalSection(g_sios.listLock);
  kolistInsertPrev(kolistEnd(&g_sios.list), &n->link);
  RtkLeaveCriticalSection(g_sios.listLock);

  if (siosCreateClient(&n->client) != 0) {
    siosUnsubscribeNotification(n);
    return SIOS_E_NOTIFY;
  }
  siosQueueJob(n->client, allocateSlotsJob, n, 0);
  if (n->slotsMissing) {
    siosUnsubscribeNotification(n);
    return SIOS_E_NOTIFY;
  }
  *record = n;
  return 0;
}

extern "C" int32_t siosUnsubscribeNotification(SiosNotification* n) {
  if (!n) return SIOS_E_NULL_RECORD;
  // Kept apart because freeJob frees the record, while the client is needed until its own
  // deletion.
  SiosClient* c = n->client;
  // A pending activation runs first, so that it cannot schedule a slot
  // after the slots were given up.
  if (c) waitIdle(c);
  SiosSub* subs[3];
  subsOf(n, subs);
  for (SiosSub* s : subs) {
    if (s->slot == 0) continue;
    siosSlotMarkRemoval(s->slot);
    g_sios.slots[s->slot].sub.store(nullptr);
    s->slot = 0;
  }
  if (!c) {
    // Never had a client, so never a slot or a callback: nothing can run it.
    unlink(n);
    destroy(n);
    return 0;
  }
  while (siosQueueJob(c, freeJob, n, 0) != 0) RtkSleepTaskUsec(g_sios.tickUsec);
  siosDeleteClient(c);
  return 0;
}

extern "C" int32_t siosActivateNotification(SiosNotification* n) {
  if (!n) return SIOS_E_NULL_RECORD;
  SiosSub* subs[3];
  subsOf(n, subs);
  for (SiosSub* s : subs) {
    // Nonzero covers a running slot (positive) and one marked for removal (-1), so reactivation
    // has to wait until the due queue has dropped the old entries.
    if (s->slot != 0 && g_sios.slots[s->slot].period.load() != 0) return SIOS_E_NOTIFY;
  }
  // An activation still queued has not set a period yet, so the client is asked as well.
  if (siosClientHolds(n->client, activateJob)) return SIOS_E_NOTIFY;
  while (siosQueueJob(n->client, activateJob, n, SIOS_JOB_ASYNC) != 0) RtkSleepTaskUsec(g_sios.tickUsec);
  return 0;
}

extern "C" int32_t siosDeactivateNotification(SiosNotification* n) {
  if (!n) return SIOS_E_NULL_RECORD;
  if (n->check.slot != 0) {
    // The next check callback that runs stops all three slots in afterCheck, so a cycle already
    // started still gets its check.
    n->deferredStop.store(1);
    return 0;
  }
  siosSlotMarkRemoval(n->start.slot);
  siosSlotMarkRemoval(n->output.slot);
  return 0;
}

extern "C" int32_t siosSetTiming(SiosNotification* n, int32_t periodTicks, int32_t offsetTicks,
                                 int32_t outputOffsetTicks, int32_t tolerance) {
  if (!n) return SIOS_E_NULL_RECORD;
  if (!siosTimingFits(periodTicks, offsetTicks, outputOffsetTicks) || tolerance < 0) return SIOS_E_NOTIFY;
  SiosSub* subs[3];
  subsOf(n, subs);
  for (SiosSub* s : subs) {
    if (s->slot != 0 && g_sios.slots[s->slot].period.load() > 0) return SIOS_E_NOTIFY;
  }
  uint32_t o = static_cast<uint32_t>(offsetTicks);
  n->start.offset = o * 256;
  n->output.offset = (o + static_cast<uint32_t>(outputOffsetTicks)) * 256;
  n->check.offset = (o + static_cast<uint32_t>(periodTicks)) * 256;
  n->tolerance.store(static_cast<uint32_t>(tolerance));
  n->period = static_cast<uint32_t>(periodTicks) * 256;
  return 0;
}

extern "C" int32_t siosSetTolerance(SiosNotification* n, int32_t tolerance) {
  if (!n) return SIOS_E_NULL_RECORD;
  if (tolerance < 0) return SIOS_E_NOTIFY;
  // Atomic, so unlike the timing it may change while the notification is active. With tolerance 2,
  // the third consecutive miss is the first that can be a violation.
  n->tolerance.store(static_cast<uint32_t>(tolerance));
  return 0;
}

extern "C" int32_t siosSetExcInfo(SiosNotification* n, uint8_t excParam, uint16_t excCode, RtkIdent excTask) {
  if (!n) return SIOS_E_NULL_RECORD;
  n->excParam = excParam;
  n->excCode = excCode;
  // A nonzero task gets the exception itself, or only a logbook warning is written before run is
  // reached or in service mode; with 0 the raise names task 0 and depends on the boot mode and
  // excEnabled.
  n->excTask = excTask;
  return 0;
}

extern "C" uint32_t siosGetViolationCount(const SiosNotification* n) { return n ? n->violationCount.load() : 0; }
