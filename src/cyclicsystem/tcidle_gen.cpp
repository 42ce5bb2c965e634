// Set-up of the idle-time generator and its notification callbacks.
#include <cstdio>
#include <cstring>

#include "configuration/koreg.h"
#include "cyclicsystem/sios.h"
#include "cyclicsystem/tc.h"
#include "cyclicsystem/tcidle.h"
#include "cyclicsystem/tcidle_int.h"
#include "kernel/er_write.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kConfigError = 5001;
constexpr uint32_t kFillerStack = 1024;
constexpr uint32_t kGenStack = 2048;

TcIdleGen g_gen;
// Set once every object exists; until then tcIdleGenGet answers null and TcIdleGenStart has
// nothing to resume.
bool g_made = false;

// A class's value the way the class configuration finds it: under
// "CYCLICSYSTEM/TASKCLASSES/<name>", else "CYCLICSYSTEM/<name>".
int32_t classValue(const char* name, const char* key, int32_t defaultValue) {
  static const char* const kParents[] = {"CYCLICSYSTEM/TASKCLASSES", "CYCLICSYSTEM"};
  for (const char* parent : kParents) {
    char path[128];
    std::snprintf(path, sizeof path, "%s/%s", parent, name);
    KORegPathHandle handle = nullptr;
    // Opening the path just tests whether the class has an entry here. The first parent that has
    // one decides, so a key missing there yields the default and the second parent is not asked.
    if (KORegOpenPath(KOREG_ROOT, path, '/', nullptr, &handle) != KOREG_OK) continue;
    KORegClosePath(handle);
    std::snprintf(path, sizeof path, "%s/%s/%s", parent, name, key);
    return KORegDirectGetLong(path, defaultValue);
  }
  // Neither parent knows the class. offsetOf turns this negative value into a displacement of 0.
  return -1;
}

// The first affected class's input displacement. A number that names no
// class leaves the slice at the period boundary.
int32_t offsetOf(int32_t firstClass, uint32_t tick) {
  char name[8];
  if (firstClass < 1 || TcNo2Name(static_cast<uint32_t>(firstClass), name, sizeof name) == nullptr) return 0;
  int32_t cycle = classValue(name, "CycleTime", 10000);
  // Half the cycle, rounded down to whole ticks: with a tick of 1000, a cycle of 10000 gives 5000
  // and one of 5000 gives 2000. A cycle shorter than two ticks gives 0.
  int32_t defaultInput = static_cast<int32_t>(tick * (static_cast<uint32_t>(cycle) / (2 * tick)));
  int32_t offset = classValue(name, "InputDisplacement", defaultInput);
  return offset > 0 ? offset : 0;
}

void report(const char* text) { ER_write_string(kConfigError, 0, ER_TYPE_WARNING, 0, text); }

// Goes through all three checks even after one fails, so that each problem is logged. The tick
// must not be 0 here. A cycle of 0 passes the first check but cannot pass the other two together.
bool configurationHolds(TcIdleGen* gen) {
  bool ok = true;
  int32_t tick = static_cast<int32_t>(gen->tickUsec);
  if (gen->idleCycle < 0 || gen->idleCycle % tick != 0) {
    report("TC-idletime-cycle % systemtick > 0");
    ok = false;
  }
  if (gen->idleTime < 0 || gen->idleTime % tick != 0) {
    report("TC-idletime % systemtick > 0");
    ok = false;
  }
  if (gen->idleTime >= gen->idleCycle) {
    report("TC-idletime >= TC-idletime-cycle");
    ok = false;
  }
  return ok;
}

uint8_t onStart(void* argument) {
  RtkReleaseSemaphore(static_cast<TcIdleGen*>(argument)->startSem);
  return 1;
}

uint8_t onOutput(void* argument) {
  RtkReleaseSemaphore(static_cast<TcIdleGen*>(argument)->endSem);
  return 1;
}

// Answers 0 from the beginning of tcIdleSliceBegin until tcIdleSliceEnd has restored the
// priorities, and 1 outside a slice.
uint8_t onCheck(void* argument) { return static_cast<TcIdleGen*>(argument)->active ? 0 : 1; }

void fillerEntry(void*) {}

// The task activates the notification itself, so no slice is requested before TcIdleGenStart has
// resumed it. After that it alternates between the two semaphores that onStart and onOutput
// release.
void genEntry(void* argument) {
  auto* gen = static_cast<TcIdleGen*>(argument);
  siosActivateNotification(gen->notification);
  for (;;) {
    if (RtkAcquireSemaphore(gen->startSem, RTK_WAIT_FOREVER) != 0) continue;
    tcIdleSliceBegin(gen);
    // A failed wait is repeated, so that an error does not end the slice ahead of its output
    // notification.
    while (RtkAcquireSemaphore(gen->endSem, RTK_WAIT_FOREVER) != 0) {
    }
    tcIdleSliceEnd(gen);
  }
}

// Copes with a half-made generator by checking each member. The notification goes first because
// its callbacks release the semaphores. The generator task needs no deletion: it is created last,
// so a failed set-up has none.
void release(TcIdleGen* gen) {
  if (gen->notification != nullptr) siosUnsubscribeNotification(gen->notification);
  if (gen->fillerTask != 0) RtkDeleteTask(gen->fillerTask);
  if (gen->startSem != 0) RtkDeleteSemaphore(gen->startSem);
  if (gen->endSem != 0) RtkDeleteSemaphore(gen->endSem);
  *gen = TcIdleGen{};
}

}  // namespace

TcIdleGen* tcIdleGenGet(void) { return g_made ? &g_gen : nullptr; }

extern "C" int32_t tcIdleGenInit(void) {
  if (g_made) return 0;
  TcIdleGen* gen = &g_gen;
  *gen = TcIdleGen{};
  gen->tickUsec = siosGetTickUsec();
  // A tick of 0 would be a divisor in offsetOf, in the configuration checks and in the conversions
  // to ticks below.
  if (gen->tickUsec == 0) gen->tickUsec = SIOS_DEFAULT_TICK_USEC;
  gen->idleCycle = KORegDirectGetLong("CYCLICSYSTEM/IDLETIME/CycleTime", 10000);
  gen->idleTime = KORegDirectGetLong("CYCLICSYSTEM/IDLETIME/IdleTime", 1000);
  int32_t firstClass = KORegDirectGetLong("CYCLICSYSTEM/IDLETIME/FirstTaskClassAffected", 2);
  gen->offsetUsec = offsetOf(firstClass, gen->tickUsec);
  // An idle time of 0 with a valid cycle leaves here without a log entry; a negative one has been
  // logged by the checks.
  if (!configurationHolds(gen) || gen->idleTime <= 0) return 0;

  uint32_t tick = gen->tickUsec;
  int32_t status = RtkCreateTask(TCIDLE_FILLER_NAME, GetObjectPriority(TCIDLE_FILLER_NAME, nullptr), kFillerStack, 0,
                                 RTK_TASK_SUSPENDED, fillerEntry, nullptr, &gen->fillerTask);
  if (status == 0) status = RtkCreateSemaphoreEx(nullptr, 0, 1, &gen->startSem);
  if (status == 0) status = RtkCreateSemaphoreEx(nullptr, 0, 1, &gen->endSem);
  // Times are passed in ticks: with a tick of 1000, a cycle of 10000 becomes 10 and an idle time
  // of 1000 becomes 1. Both are checked multiples, but the offset is not, so 2500 is cut to 2.
  if (status == 0)
    status = siosSubscribeNotification(TCIDLE_GEN_NAME, 7, onStart, gen, onCheck, gen, onOutput, gen,
                                       gen->idleCycle / static_cast<int32_t>(tick),
                                       gen->offsetUsec / static_cast<int32_t>(tick),
                                       gen->idleTime / static_cast<int32_t>(tick), 0, &gen->notification);
  // Created after the semaphores and the notification, since genEntry uses them all from its first
  // lines on.
  if (status == 0)
    status = RtkCreateTask(TCIDLE_GEN_NAME, GetObjectPriority(TCIDLE_GEN_NAME, nullptr), kGenStack, 0,
                           RTK_TASK_SUSPENDED, genEntry, gen, &gen->genTask);
  if (status != 0) {
    release(gen);
    return status;
  }
  g_made = true;
  return 0;
}

extern "C" int32_t TcIdleGenStart(void) {
  TcIdleGen* gen = tcIdleGenGet();
  return gen != nullptr ? RtkResumeTask(gen->genTask) : 0;
}
