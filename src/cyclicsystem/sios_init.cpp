// Reset, configuration and start of the I/O scheduler.
#include <atomic>
#include <cstring>
#include <new>

#include "configuration/koreg.h"
#include "cyclicsystem/sios_state.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "kernel/er_write.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "kernel/rtk_time.h"

SiosState g_sios;

namespace {

constexpr uint32_t kImageEntries = 64;
constexpr uint32_t kImageConsumers = 12;
constexpr uint32_t kTimerDeviceMax = 40;
constexpr uint32_t kStackBytes = 4096;
constexpr uint32_t kLogNoTimer = 5004;
// The clock resolution (tick x 1000 ns) must fit 32 bits.
constexpr int32_t kTickMaxUsec = 4294967;
// 300 s before the 32-bit wrap of the microsecond time.
constexpr uint32_t kTimeUsecLead = 300000000;

// Asks for the raise operation at each overrun, so one installed after siosInit is used too.
void imageOverrun() { siosExcRaise()(0, 0, SIOS_EXC_IMAGE_OVERRUN, nullptr); }

// Only the presence of a name counts; the text read into the buffer is dropped. A missing name is
// logged here, and siosStart then answers 27302 without creating the task.
bool timerDeviceConfigured(const char* given) {
  if (given) return true;
  char name[kTimerDeviceMax + 1] = {};
  uint32_t size = kTimerDeviceMax;
  KORegValueType type;
  if (KORegDirectQueryValue("CYCLICSYSTEM/TimerDevice", &type, name, &size) == KOREG_OK) return true;
  ER_write_string(kLogNoTimer, 0, ER_TYPE_WARNING, 0, "No timer device configured");
  return false;
}

[[noreturn]] void schedulerTask(void*) {
  for (;;) siosPass();
}

}  // namespace

extern "C" int32_t siosInit(void) {
  new (&g_sios) SiosState();
  // 128 is the half-tick phase of tick 0, so a notification activated at this time gets its first
  // period boundary at tick 1 or later.
  siosPublishSchedTime(128);
  kolistHeadInit(&g_sios.list);
  siosTickGenReset();
  RtkCreateCriticalSection("csidJobs", &g_sios.jobsLock);

  uint32_t seconds = 0, nanoseconds = 0;
  RtkGetTimeOfDay(nullptr, &seconds, &nanoseconds);
  siosPublishTick(0, seconds, nanoseconds);

  // A failure here leaves the rest uncreated but is not reported: only
  // the image table decides the answer.
  if (RtkCreateSemaphoreEx("siosSemId", 0, 1, &g_sios.semId) == RTK_OK &&
      RtkCreateCriticalSection("siosCrsId", &g_sios.listLock) == RTK_OK) {
    RtkCreateCriticalSection("dtmxCrsId", &g_sios.dtmxLock);
  }
  siosCreateClient(&g_sios.ownClient);

  const SiosImageTableOps* img = siosImageOps();
  if (!img || !img->init || img->init(kImageEntries, kImageConsumers) != 0) return SIOS_E_IMAGE_TABLE;
  if (img->setNotifyCallback) img->setNotifyCallback(imageOverrun);
  return 0;
}

extern "C" int32_t siosStart(const char* timerDevice) {
  // The refusal is only remembered: tick, start time and shared record are still set up and state
  // 1 is broadcast, while calibration and the task are left out.
  bool failed = !timerDeviceConfigured(timerDevice);

  // The tick divides the start time, the calibration and every period:
  // 0 (or a value whose resolution no longer fits) cannot be run at all.
  int32_t tick = KORegDirectGetLong("CYCLICSYSTEM/SystemTick", SIOS_DEFAULT_TICK_USEC);
  if (tick <= 0 || tick > kTickMaxUsec) {
    ER_write_string(SIOS_E_START, static_cast<uint32_t>(tick), ER_TYPE_ERROR, 0,
                    "CYCLICSYSTEM/SystemTick out of range, scheduler not started");
    return SIOS_E_START;
  }
  // Tested before anything in g_sios changes, so both early refusals leave the scheduler's state
  // as it was.
  RtkTimeShared* record = RtkGetTimeShared();
  if (!record) {
    ER_write_string(SIOS_E_START, 0, ER_TYPE_ERROR, 0, "no shared time record, scheduler not started");
    return SIOS_E_START;
  }
  KORegDirectGetLong("CYCLICSYSTEM/TimerResolution", 1000);
  g_sios.tickUsec = static_cast<uint32_t>(tick);
  g_sios.tickConfigured = 1;

  // The subtraction wraps in 32 bits. With a counter reading whose low 16 bits are 0 and a tick of
  // 1000, 0 - 300000000 gives 3994967296, rounded down to the whole tick 3994967000, about 300 s
  // before the wrap.
  uint32_t start = ((RtkReadUsecCounter() & 0xFFFFu) - kTimeUsecLead) / g_sios.tickUsec * g_sios.tickUsec;
  uint32_t seconds = g_sios.clockSec.load(), nanoseconds = g_sios.clockNsec.load();
  siosPublishTick(start, seconds, nanoseconds);

  if (!failed) {
    siosCalibrate(g_sios.tickUsec);
    g_sios.clockRes.store(g_sios.tickUsec * 1000);
  }

  g_sios.timeRecord = record;
  std::atomic_ref<uint32_t>(record->tickUsec).store(g_sios.tickUsec);
  std::atomic_ref<uint32_t>(record->tickHostUsec).store(g_sios.tickUsec);
  g_sios.hostPrevUsec = static_cast<uint32_t>(DdNtHwUsecGet());
  g_sios.hostAvgAcc = g_sios.tickUsec * 100;
  g_sios.tickHostUsec = g_sios.tickUsec;
  g_sios.lastSpeed = 1.0f;

  if (!failed) {
    // siosStop does not end the task, so a later siosStart finds the handle set and keeps the one
    // task; a second one would break the single-writer rule of the time record.
    if (g_sios.schedTask == 0) {
      uint16_t priority = GetObjectPriority(SIOS_TASK_NAME, nullptr);
      if (RtkCreateTask(SIOS_TASK_NAME, priority, kStackBytes, 0, 0, schedulerTask, nullptr, &g_sios.schedTask) !=
          RTK_OK) {
        g_sios.schedTask = 0;
        failed = true;
      }
    }
    // Misses beyond the tolerance count as violations only while this is set, so it waits until
    // the task exists.
    if (!failed) g_sios.running.store(1);
  }
  siosBroadcastState(SIOS_STATE_RUNNING);
  return failed ? SIOS_E_START : 0;
}

extern "C" int32_t siosStop(void) {
  siosBroadcastState(SIOS_STATE_STOPPED);
  // From here on afterCheck reports no violations, though missed checks are still counted.
  g_sios.running.store(0);
  return 0;
}

extern "C" uint16_t siosGetTaskPriority(void) { return GetObjectPriority(SIOS_TASK_NAME, nullptr); }
