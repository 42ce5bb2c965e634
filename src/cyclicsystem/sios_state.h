#pragma once
// The I/O scheduler's state, shared by its files. One per process.
//
// Ownership: the scheduler task alone writes the time fields, the slot
// table's scheduled state, the due queue and every callback's bookkeeping.
// Other tasks write only through jobs, plus the plain marks of
// deactivation and unsubscription (slot period -1, slot sub cleared), which
// the due queue reads at its next visit: those words are atomics.
#include <atomic>
#include <cstdint>

#include "cyclicsystem/sios.h"
#include "cyclicsystem/sios_notify.h"
#include "kernel/base/kolist.h"
#include "kernel/rtk_time_shared.h"

struct SiosSub {
  uint32_t slot;
  SiosNotification* owner;
  uint32_t phase;  // 0: absent; low two bits 3: the check role
  uint32_t offset;  // ticks x 256 after the period boundary
  std::atomic<uint32_t>* enabled;
  SiosCallback callback;
  void* arg;
};

struct SiosNotification {
  kolistNode link;
  uint32_t kind;
  char name[SIOS_NAME_MAX + 1];
  uint32_t period;  // 1/256 tick
  SiosSub start;
  SiosSub output;
  SiosSub check;
  std::atomic<uint32_t> enabledStart;
  std::atomic<uint32_t> enabledOutput;
  std::atomic<uint32_t> enabledCheck;
  uint32_t armed;
  std::atomic<int32_t> offCount;
  std::atomic<uint32_t> deferredStop;
  std::atomic<uint32_t> tolerance;
  uint32_t missCount;
  std::atomic<uint32_t> violationCount;
  RtkIdent excTask;
  uint8_t excParam;
  uint16_t excCode;
  SiosClient* client;
  SiosStateCallback stateCallback;
  void* stateArg;
  // Set by the slot allocation job when the free slots did not suffice.
  uint32_t slotsMissing;
};

struct SiosClient {
  SiosClient* next;
  void* arg;
  SiosJob operation;
  RtkIdent doneSem;
  uint32_t mode;
  std::atomic<uint32_t> busy;
};

struct SiosSlot {
  std::atomic<SiosSub*> sub;
  std::atomic<int32_t> period;  // > 0 scheduled, -1 to be removed, 0 not scheduled
};

struct SiosDue {
  uint32_t due;
  uint32_t slot;
};

struct SiosState {
  uint32_t tickUsec;
  uint8_t tickConfigured;  // tickUsec holds the started value
  // Published time: the scheduler writes it under `seq` (odd while
  // writing); readers retry until they see the same even value twice.
  std::atomic<uint32_t> seq;
  std::atomic<uint32_t> schedLow;
  std::atomic<uint32_t> schedHigh;
  std::atomic<uint32_t> timeUsec;
  std::atomic<uint32_t> clockSec;
  std::atomic<uint32_t> clockNsec;
  std::atomic<uint32_t> clockRes;

  std::atomic<uint8_t> running;
  std::atomic<uint8_t> excEnabled;
  std::atomic<uint8_t> dtmxHeld;
  RtkIdent dtmxLock;
  RtkIdent listLock;
  RtkIdent semId;
  RtkIdent jobsLock;
  SiosClient* ownClient;
  RtkTimeShared* timeRecord;
  RtkIdent schedTask;

  uint32_t hostPrevUsec;
  uint32_t hostAvgAcc;
  uint32_t tickHostUsec;
  uint32_t ticksNoSleep;
  float lastSpeed;

  uint32_t cntShift;
  uint32_t precShift;
  uint32_t cntPer10ns;
  std::atomic<uint32_t> passStartCnt;

  kolistHead list;
  SiosSlot slots[SIOS_SLOT_COUNT + 1];  // index 0 unused: slot 0 means none
  SiosDue heap[SIOS_SLOT_COUNT + 1];    // root at 1
  uint32_t heapCount;

  SiosClient* jobsFirst;
  SiosClient* jobsLast;
  uint32_t jobsCount;
};

extern SiosState g_sios;

// Scheduler task: the scheduler time as it stands, and the writers of the
// published time (each a complete update under `seq`).
uint64_t siosSchedTime();
void siosPublishSchedTime(uint64_t schedTime);
void siosPublishTick(uint32_t timeUsec, uint32_t clockSec, uint32_t clockNsec);
// The host counter shifted by `cntShift`, low 32 bits.
uint32_t siosSampleCounter();
// Sets cntShift, precShift and cntPer10ns for a tick of `tickUsec`.
void siosCalibrate(uint32_t tickUsec);

// One pass of the scheduler task, and the parts it runs.
void siosPass();
void siosServeJobs();
void siosRunDue(uint32_t limit);
void siosPace();

// Every notification's state callback with `state`, in list order.
void siosBroadcastState(uint32_t state);
// Float to u32 truncating toward zero; values outside the range saturate
// and NaN gives 0, where a plain conversion would be undefined.
uint32_t siosFloatToU32(float value);

// The operations installed from the layers above (kept across siosInit).
const SiosImageTableOps* siosImageOps();
const SiosWatchdogOps* siosWatchdogOps();
SiosTaskClassRelease siosTaskClassRelease();
SiosExcRaise siosExcRaise();

// Restarts the tick generator's counters (siosInit).
void siosTickGenReset();

// True while `client` holds `job`, queued or running.
bool siosClientHolds(SiosClient* client, SiosJob job);
// Lays out the sub-records of a new record by kind; false for a kind
// outside the table.
bool siosLayoutNotification(SiosNotification* n, uint32_t kind, uint32_t periodTicks, uint32_t offsetTicks,
                            uint32_t outputOffsetTicks);
// True when the timing keeps every due time within the signed range the
// due queue compares in.
bool siosTimingFits(int32_t periodTicks, int32_t offsetTicks, int32_t outputOffsetTicks);
// Scheduler task: insert into the due queue.
void siosDueInsert(uint32_t due, uint32_t slot);
// Marks a scheduled slot for removal (nothing for one not scheduled).
void siosSlotMarkRemoval(uint32_t slot);
