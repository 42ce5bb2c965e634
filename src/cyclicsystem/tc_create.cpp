// Creation and deletion of task class records.
#include <cstdio>
#include <cstring>

#include "configuration/koreg.h"
#include "configuration/redundancy_hooks.h"
#include "cyclicsystem/tc_debug.h"
#include "cyclicsystem/tc_state.h"
#include "cyclicsystem/tce.h"
#include "dd_io/dm.h"
#include "exception/exc.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "kernel/rtk_task.h"

namespace {

// Request code with which openCopyDevice asks the copy device for one callback at a time.
constexpr uint32_t kCopyDeviceCallbacks = 6148;

TcRecord* g_excClass;  // the record behind the installed exception trigger

// Installed through ExcSetTaskClassTrigger. It passes the exception number on with the record in
// g_excClass, and returns 0 when either that record or the excTrigger extension is absent.
int excTrigger(uint32_t number) {
  TcRecord* tc = g_excClass;
  return (tc && g_tcExt.excTrigger) ? g_tcExt.excTrigger(tc, number) : 0;
}

// Copies the whole class name and then overwrites its first two characters, so "TC#3" becomes
// "IN#3" or "EX#3" and "TCEXC" becomes "INEXC" or "EXEXC", the forms TcName2NoEx knows. The back
// pointer role->tc lets IsCyclicInitUp get from a role to its class.
void setRoleName(TcInitExitRecord* role, const TcRecord* tc, const char* prefix, uint16_t priority) {
  std::memcpy(role->name, tc->name, TC_NAME_MAX);
  std::memcpy(role->name, prefix, 2);
  role->tc = const_cast<TcRecord*>(tc);
  role->priority = priority;
}

// Both roles share one init/exit task, counted once per role.
bool attachInitExit(TcRecord* tc) {
  // The names are set even without the ieAttach extension; in that case the class counts as
  // attached although both task fields stay unset.
  setRoleName(&tc->init, tc, "IN", TC_INIT_PRIORITY);
  setRoleName(&tc->exit, tc, "EX", TC_EXIT_PRIORITY);
  if (!g_tcExt.ieAttach) return true;
  tc->init.task = g_tcExt.ieAttach();
  // If only the second attach fails, init.task stays set, so that the caller's teardown gives back
  // exactly the one attach that succeeded.
  if (!tc->init.task) return false;
  tc->exit.task = g_tcExt.ieAttach();
  return tc->exit.task != 0;
}

// Detaches once for each role that holds a task, which balances the count taken in attachInitExit.
// Clearing both fields makes a second call do nothing.
void detachInitExit(TcRecord* tc) {
  if (g_tcExt.ieDetach) {
    if (tc->init.task) g_tcExt.ieDetach();
    if (tc->exit.task) g_tcExt.ieDetach();
  }
  tc->init.task = tc->exit.task = 0;
}

void openCopyDevice(TcRecord* tc) {
  // The 8 extra bytes hold "-CPYDEV" (7 characters) and the terminator, so even the longest class
  // name fits; "TC#1" gives "TC#1-CPYDEV".
  char device[TC_NAME_MAX + 8];
  std::snprintf(device, sizeof device, "%s-CPYDEV", tc->name);
  DmHandle handle = 0;
  // A class without its copy device runs without input and output copies.
  if (DmDeviceOpen(device, nullptr, &handle) != 0 || !handle) return;
  tc->copyDevice = handle;
  // The order of the slots is part of the request: the device is asked for callbacks 1 to 4, and
  // slot i receives number i + 1. A request that fails leaves its slot as it was.
  TcCallback* slots[] = {&tc->cbCycleStart, &tc->cbInput, &tc->cbOutput, &tc->cbQuery};
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t which = i + 1;
    TcCallback cb{};
    uint32_t count = 0;
    if (DmDeviceIoControl(handle, kCopyDeviceCallbacks, &which, sizeof which, &cb, sizeof cb, &count) == 0)
      *slots[i] = cb;
  }
}

// Zeroing the handle lets a later call on the same field pass without deleting twice.
void deleteSem(RtkIdent* sem) {
  if (*sem) RtkDeleteSemaphore(*sem);
  *sem = 0;
}

// Takes down whatever part of the record exists; the record is freed.
void teardown(TcRecord* tc) {
  // Each step tests its own field, because a creation can fail at any point and still ends here.
  if (tc->copyDevice) DmDeviceClose(tc->copyDevice);
  if (rProject()) {
    rTcTaskRemove(tc);
    rTcTaskRemove2(tc);
  }
  // A record that failed before publish is not in the ring; tcRingUnlink recognises this by its
  // null next pointer.
  tcRingUnlink(tc);
  // The notification callbacks carry this record as their argument, so the subscription has to end
  // before the record is freed.
  if (tc->notification) siosUnsubscribeNotification(tc->notification);
  if (tc->cyclicTask) RtkDeleteTask(tc->cyclicTask);
  // The cyclic task is gone now; its release slot and "KoSynSem#<n>" go
  // with it, so that a class of the same number can be made again.
  if (tc->number < kTcSyncEntries && g_tcSync[tc->number].tc.load() == tc) {
    // Reached only if this record owns the entry. A creation that fails before tcSyncAttach
    // therefore leaves the entry of another class with the same number alone.
    g_tcSync[tc->number].tc.store(nullptr);
    g_tcSync[tc->number].flag.store(0);
    deleteSem(&g_tcSync[tc->number].sem);
  }
  deleteSem(&tc->outputSem);
  deleteSem(&tc->startSem);
  detachInitExit(tc);
  // The trigger has to go before the record does, or excTrigger would hand out a pointer to freed
  // memory.
  if (g_excClass == tc) {
    ExcSetTaskClassTrigger(nullptr);
    g_excClass = nullptr;
  }
  if (tc->excTask) RtkDeleteTask(tc->excTask);
  deleteSem(&tc->excRequestSem);
  deleteSem(&tc->excDoneSem);
  if (tc->excLock) RtkDeleteCriticalSection(tc->excLock);
  if (tc->chainLock) RtkDeleteCriticalSection(tc->chainLock);
  // The cyclic task raises its events through tc->events, so the observers are freed only after
  // that task has been deleted.
  tceDestroy(tc->events);
  RtkFreeMemory(tc);
}

// Makes what both kinds of class need: name, number, event lists and chain lock. A name that is
// too long is cut to fit the field. On failure nothing is left behind and the result is null.
TcRecord* allocate(const char* name, uint8_t number) {
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(TcRecord), 0, &memory) != RTK_OK) return nullptr;
  auto* tc = static_cast<TcRecord*>(memory);
  std::snprintf(tc->name, sizeof tc->name, "%s", name);
  tc->number = number;
  tc->events = tceCreate(tc);
  if (!tc->events || RtkCreateCriticalSection(nullptr, &tc->chainLock) != RTK_OK) {
    // Keeps teardown from deleting a lock that was never made.
    tc->chainLock = 0;
    teardown(tc);
    return nullptr;
  }
  return tc;
}

// From the append on, TcGetHandle can find the class. If an install step fails, the record is
// still in the ring and the caller must run teardown to take it out.
bool publish(TcRecord* tc) {
  tcRingAppend(tc);
  if (rProject() && !(rTcTaskInstall(tc) && rTcTaskInstall2(tc))) return false;
  return true;
}

}  // namespace

int32_t tcConfigure(TcRecord* tc) {
  // Runs before any resource is made, and its status goes back unchanged so that tcCreateCyclic
  // can tell TC_E_CONFIG from a resource failure.
  int32_t status = tcReadConfig(tc);
  if (status != 0) return status;
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &tc->startSem) != RTK_OK ||
      RtkCreateSemaphoreEx(nullptr, 0, 1, &tc->outputSem) != RTK_OK)
    return TC_E_CREATE;
  // The task is created suspended because tcCycleEntry looks up its release slot just once, on
  // entry. If it ran before tcSyncAttach, it would find no slot and never release the semaphore
  // that tcSyncRelease waits for.
  if (RtkCreateTask(tc->cfgName, tc->priority, 0, tc->stack, RTK_TASK_SUSPENDED, tcCycleEntry, tc->self,
                    &tc->cyclicTask) != RTK_OK) {
    tc->cyclicTask = 0;
    return TC_E_CREATE;
  }
  // The scheduler counts times in ticks and the tolerance in whole cycles, both rounded down. With
  // a tick of 1000, a cycle time of 10000 and a tolerance of 25000, it gets 10 ticks and 2 cycles.
  // Neither divisor may be zero here.
  uint32_t tick = tc->tickUsec;
  uint32_t kind = tc->minimalInputLatency == 1 ? 6 : 2;
  if (siosSubscribeNotification(tc->cfgName, kind, tcNotifyStart, tc, tcNotifyCheck, tc, tcNotifyOutput, tc,
                                static_cast<int32_t>(tc->cycleTime / tick),
                                static_cast<int32_t>(tc->inputDisplacement / tick),
                                static_cast<int32_t>(tc->outputDisplacement / tick),
                                static_cast<int32_t>(tc->tolerance / tc->cycleTime), &tc->notification) != 0) {
    tc->notification = nullptr;
    return TC_E_CREATE;
  }
  siosSetStateCallback(tc->notification, [](void*, uint32_t) {}, nullptr);
  return 0;
}

extern "C" {

int32_t tcCreateCyclic(const char* name, TcRecord** record) {
  // The caller's pointer is cleared first, so it is null after every failure. The ring lock exists
  // only once TcInit has made it.
  if (record) *record = nullptr;
  if (!name || !record || !g_tcRing.lock) return TC_E_CREATE;
  // "TC#3" gives 3; "TC#" gives 0 and "TC#12" gives 12, and both of these are refused below.
  uint32_t number = TcName2No(name);
  // Only 1-8 have a violation exception and a release slot of their own.
  if (number < 1 || number > TC_CYCLIC_MAX) {
    TC_DEBUG("tc", 0, "tcCreateCyclic - no task class number in %s", name);
    return TC_E_CREATE;
  }
  TcRecord* tc = allocate(name, static_cast<uint8_t>(number));
  if (!tc) return TC_E_CREATE;
  // Must be set before tcConfigure, which passes it to the cyclic task as its argument.
  tc->self = tc;
  int32_t status = tcConfigure(tc);
  if (status == 0 && !attachInitExit(tc)) status = TC_E_CREATE;
  if (status == 0) openCopyDevice(tc);
  if (status == 0 && !publish(tc)) status = TC_E_CREATE;
  // The release slot has to be in place before the task is resumed, and the resume comes last of
  // all.
  if (status == 0) tcSyncAttach(tc);
  if (status == 0 && RtkResumeTask(tc->cyclicTask) != RTK_OK) status = TC_E_CREATE;
  if (status != 0) {
    teardown(tc);
    // A refused configuration keeps its own code; resources give 27352.
    return status == TC_E_CONFIG ? TC_E_CONFIG : TC_E_CREATE;
  }
  *record = tc;
  return 0;
}

// Builds a class without a cyclic task, semaphores for the cycle or a notification, so tcStart
// refuses it. The number is fixed and does not depend on the name.
int32_t tcCreateException(const char* name, TcRecord** record) {
  if (record) *record = nullptr;
  if (!name || !record || !g_tcRing.lock) return TC_E_CREATE;
  TcRecord* tc = allocate(name, TC_EXC_NUMBER);
  if (!tc) return TC_E_CREATE;
  tc->excSelf = tc;
  std::memcpy(tc->excTaskName, tc->name, TC_NAME_MAX);
  tc->excPriority = static_cast<uint16_t>(KORegDirectGetLong("EXCEPTION/Priority", 250));
  tc->excStack = static_cast<uint32_t>(KORegDirectGetLong("EXCEPTION/Stack", 10240));
  bool ok = RtkCreateSemaphoreEx(nullptr, 0, 1, &tc->excRequestSem) == RTK_OK &&
            RtkCreateSemaphoreEx(nullptr, 0, 1, &tc->excDoneSem) == RTK_OK &&
            RtkCreateCriticalSection("KoTcExcCS", &tc->excLock) == RTK_OK;
  // The task is not created suspended, so the semaphores and the lock are made before it. Without
  // the excBody extension the class is created with no task at all.
  if (ok && g_tcExt.excBody)
    ok = RtkCreateTask(tc->excTaskName, tc->excPriority, 0, tc->excStack, 0, g_tcExt.excBody, tc, &tc->excTask) ==
         RTK_OK;
  ok = ok && attachInitExit(tc);
  if (ok) openCopyDevice(tc);
  ok = ok && publish(tc);
  if (!ok) {
    teardown(tc);
    return TC_E_CREATE;
  }
  if (g_tcExt.excTrigger) {
    // The record is stored before the trigger is installed, so that the first exception already
    // finds it.
    g_excClass = tc;
    ExcSetTaskClassTrigger(excTrigger);
  }
  *record = tc;
  return 0;
}

// Serves both kinds of class. The record is freed, so no pointer to it may be used afterwards.
int32_t tcDelete(TcRecord* record) {
  if (!record) return TC_E_NULL;
  teardown(record);
  return 0;
}

}  // extern "C"
