#pragma once
// Task classes: cyclic execution contexts "TC#1".."TC#8", each with a
// cyclic task of the same name that the I/O scheduler releases once per
// cycle, and the exception task class "TCEXC" (number 9), whose task runs
// exception programs on request. Loaded modules call most of these by
// name, hence C linkage and status codes.
//
// Records are zeroed at creation, never moved, and stay valid until
// tcDelete. The ring of all classes is changed under the critical section
// "KoTcCS" (creation, deletion, TcGetHandle); iteration with tcGetFirst /
// tcGetNext and the queries that walk it run without the lock, relying on
// the ring changing only at start-up and at deletion.
//
// A cycle (cyclic task, released by tcSyncRelease in the scheduler task
// between its tick and half-tick phase, class-number order): events 3, 4;
// cbInput; the programs of the chain in chain order (skipped while
// programsHeld); event 6; cbOutput; event 7. The scheduler waits until the
// cycle has ended, so simulated time stands still meanwhile.
#include <stdint.h>

#include "cyclicsystem/sios_notify.h"
#include "kernel/rtk_object.h"

enum {
  TC_E_INIT = 27351,              // TcInit: lock or idle-time set-up failed
  TC_E_CREATE = 27352,            // a resource of the class could not be made
  TC_E_CHECK_ON = 27353,          // the scheduler refused the cycle-time check
  TC_E_TOLERANCE = 27355,         // the scheduler refused the tolerance
  TC_E_ACTIVATE = 27356,          // the notification could not be activated
  TC_E_DEACTIVATE = 27357,        // the notification could not be deactivated
  TC_E_INIT_ABORTED = 27358,      // an init request was aborted
  TC_E_EXIT_ABORTED = 27359,      // an exit request was aborted
  TC_E_STATE = 27360,             // already started / not started / no such request
  TC_E_NULL = 27361,              // no record (or no cyclic task)
  TC_E_CONFIG = 5001,             // a configuration check failed (logbook entry)
  TC_W_TOLERANCE_TRIGGER = 5005,  // tolerance with an output cycle trigger (warning)
};

#define TC_NAME_MAX 16u
#define TC_EXC_NAME "TCEXC"
#define TC_EXC_NUMBER 9u
#define TC_CYCLIC_MAX 8u
#define TC_INIT_PRIORITY 70u
#define TC_EXIT_PRIORITY 100u

// Profiler-style task-class events (see tce.h).
enum {
  TCE_STARTED = 0,
  TCE_STOPPED = 1,
  TCE_CYCLE_BEGIN = 3,
  TCE_CYCLE_COUNTED = 4,
  TCE_INPUT_DONE = 5,
  TCE_PROGRAMS_DONE = 6,
  TCE_CYCLE_END = 7,
  TCE_EVENT_COUNT = 8,
};

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TcRecord TcRecord;
typedef struct tceObservable tceObservable;
typedef struct cypRecord cypRecord;

// A copy-device callback: an operation with its own argument.
typedef struct TcCallback {
  int32_t (*op)(void* argument);
  void* arg;
} TcCallback;

// The init or exit role of a class in the shared init/exit task.
typedef struct TcInitExitRecord {
  char name[TC_NAME_MAX];  // class name with "IN" / "EX" for its first two characters
  TcRecord* tc;
  RtkIdent task;
  uint16_t priority;
  cypRecord* current;
  cypRecord* running;
} TcInitExitRecord;

struct TcRecord {
  TcRecord* next;
  TcRecord* prev;
  char cfgName[TC_NAME_MAX];
  TcRecord* self;
  SiosNotification* notification;
  RtkIdent startSem;
  RtkIdent outputSem;
  RtkIdent cyclicTask;  // 0 for "TCEXC"
  uint32_t stack;
  uint16_t priority;
  uint16_t idlePriority;  // 0: not lowered during idle time
  uint32_t tickUsec;
  uint32_t cycleTime;
  uint32_t tolerance;
  uint32_t inputDisplacement;
  uint32_t minimalInputLatency;  // switch: 1 on
  uint32_t outputDisplacement;
  uint8_t outputCycleTrigger;
  uint32_t cycleCount;
  cypRecord* currentProgram;  // last started in the cycle
  cypRecord* volatile runningProgram;  // running now, null between programs
  uint16_t excCode;
  uint8_t excParam;
  uint32_t cycleStartUsec;
  uint32_t firstCycleStartUsec;
  uint8_t firstSeen;
  volatile uint8_t cycleActive;
  volatile uint8_t inInput;
  volatile uint8_t inOutput;
  volatile uint8_t programsHeld;

  // Exception part, "TCEXC" only.
  char excTaskName[TC_NAME_MAX];
  TcRecord* excSelf;
  RtkIdent excTask;
  uint16_t excPriority;
  RtkIdent excLock;  // "KoTcExcCS"
  RtkIdent excRequestSem;
  RtkIdent excDoneSem;
  uint32_t excStack;
  uint32_t excCount;
  cypRecord* excCurrent;
  cypRecord* volatile excRunning;
  cypRecord* excChain;
  uint32_t excNumber;
  uint8_t excHandled;

  TcInitExitRecord init;
  TcInitExitRecord exit;

  char name[TC_NAME_MAX];
  uint8_t number;  // 1-8, 9 for "TCEXC"

  // Filled from the copy device "<name>-CPYDEV" at creation; empty
  // operations are skipped.
  TcCallback cbCycleStart;
  TcCallback cbInput;
  TcCallback cbOutput;
  TcCallback cbQuery;

  volatile uint8_t started;
  volatile uint8_t stopped;
  volatile uint8_t syncStarted;
  volatile uint8_t startWanted;

  uint32_t copyDevice;  // open device-manager handle, 0 without a copy device
  cypRecord* firstProgram;
  uint32_t programCount;
  tceObservable* events;

  // The cycle walks the chain inside this critical section, so another
  // task unlinks and frees a program only between cycles; a removal the
  // cyclic task asks for during its own walk (`walking`) is left to the
  // end of the walk.
  RtkIdent chainLock;
  volatile uint8_t walking;
};

// What the task-class layer asks of the init/exit task, the exception task
// class and the idle-time generator, which are built on top of it. Empty
// entries: the shared init/exit task is not made (init.task = exit.task =
// 0), "TCEXC" gets no task, and TcInit sets up no idle-time generator.
typedef struct TcExtensionOps {
  RtkIdent (*ieAttach)(void);  // one use of the shared init/exit task, 0 on failure
  void (*ieDetach)(void);
  void (*excBody)(void* tcexc);  // entry of the exception task, argument the record
  int (*excTrigger)(TcRecord* tcexc, uint32_t number);  // installed with ExcSetTaskClassTrigger
  int32_t (*idleInit)(void);  // 0 or a failure (TcInit then answers 27351)
} TcExtensionOps;
// Copied; null clears. Install before TcInit and the creation of classes.
void tcSetExtensionOps(const TcExtensionOps* ops);

int32_t TcInit(void);
int32_t tcCreateCyclic(const char* name, TcRecord** record);
int32_t tcCreateException(const char* name, TcRecord** record);
int32_t tcDelete(TcRecord* record);

// The extra stack of the shared init/exit task: the largest "Stack" among
// the sub-keys of "CYCLICSYSTEM/TASKCLASSES", 0 when there are none.
uint32_t tcGetInitExitStack(void);

TcRecord* TcGetHandle(const char* name);
char* TcNo2Name(uint32_t number, char* buffer, uint32_t size);
uint32_t TcName2No(const char* name);
uint32_t TcName2NoEx(const char* name);
char* TcNo2CopyDevName(uint32_t number, char* buffer, uint32_t size);
TcRecord* tcGetFirst(void);
TcRecord* tcGetNext(TcRecord* record);

uint32_t GetTaskclassCycleTime(uint32_t number, uint32_t* cycleTime);
uint32_t GetTaskclassMaxCycleTime(uint32_t number, uint32_t* tolerance);
uint32_t TcInfoGetCycleTime(const TcRecord* record);
uint32_t TcInfoGetCycleTolerance(const TcRecord* record);
uint16_t TcInfoGetCyclicPriority(const TcRecord* record);
uint32_t TcInfoGetCycleOutputReleaseDisplacement(const TcRecord* record);
uint32_t TcInfoGetCycleStartTime(const TcRecord* record);
int TcIsCyclicContext(RtkIdent task);
int IsCyclicInitUp(void);
cypRecord* TcGetCurrentProgramId(void);
cypRecord* TcGetCurrentProgramIdEx(RtkIdent task);
const char* tcGetTaskName(RtkIdent task);

const char* tcGetName(const TcRecord* record);
uint32_t tcGetNo(const TcRecord* record);
uint8_t tcGetState(const TcRecord* record);
uint8_t tcGetStopRequest(const TcRecord* record);
cypRecord* tcGetCurrentProgram(const TcRecord* record);
cypRecord* tcGetInitExitProgram(const TcRecord* record);
cypRecord* tcGetFirstProgram(const TcRecord* record);
uint32_t tcGetProgramCount(const TcRecord* record);
uint32_t tcGetStack(const TcRecord* record);
uint32_t tcGetMinimalInputLatency(const TcRecord* record);
int tcHasCyclicTask(const TcRecord* record);
void tcSetFirstProgram(TcRecord* record, cypRecord* first);
void tcSetProgramCount(TcRecord* record, uint32_t count);
void tcSysCtrlSetFlag(TcRecord* record);
void tcSysCtrlClearFlag(TcRecord* record);
void tcResumeAll(void);
void tcSuspendAll(void);

// The cycle.
int32_t tcStart(TcRecord* record);
int32_t tcStop(TcRecord* record);
int32_t TcStartCyclicIfRequired(TcRecord* record);
int32_t tcSyncStartClass(TcRecord* record);
int32_t tcCycleCheckOn(TcRecord* record);
int32_t tcSetTolerance(TcRecord* record, int32_t toleranceCycles);
uint32_t tcCycleCheckSuspend(void);
uint32_t tcCycleCheckResume(void);
// Installed as the scheduler's task-class release by TcInit.
void tcSyncRelease(void);

#ifdef __cplusplus
}
#endif
