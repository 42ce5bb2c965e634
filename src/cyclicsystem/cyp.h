#pragma once
// Cyclic programs: units of work a task class runs once per cycle, either
// the cyclic entry of a loaded code module (a module program) or a
// callback with an argument registered at run time (a dynamic program).
//
// Records are elements of one handle pool (32 in its first block); the
// record handed out is the element's data pointer, and every operation
// converts it back to its handle and checks the element's state first, so
// a stale or forged record answers false, null or 1 and is never touched.
// "Valid" means allocated or active, "active" means active.
//
// Per class the programs form a chain ordered by orderMajor, then
// orderMinor, ascending; among equal keys the newest runs first.
#include <stdint.h>

#include "cyclicsystem/tc.h"

enum {
  CYP_STATE_FREE = 0,
  CYP_STATE_INSTALLED = 1,
  CYP_STATE_RUNNING = 2,
  CYP_STATE_REMOVING = 3,
  CYP_STATE_INSTALL_FAILED = 131,
  CYP_STATE_INIT_RUNNING = 132,
  CYP_STATE_SUSPENDED = 144,  // reported for a running, suspended program
};

enum {
  CYP_E_NO_LOADER = 5157,
  CYP_E_RELOCATE = 5158,
};

// Notification kinds sent on resume and suspend (value1: the program).
enum { CYP_NOTIFY_RESUMED = 5, CYP_NOTIFY_SUSPENDED = 6 };

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*cypCallback)(void* argument);

struct cypRecord {
  uint8_t state;
  uint8_t suspended;
  uint8_t runLimit;  // 0 unlimited, else self-suspend after that many runs
  uint8_t runCount;
  uint8_t skipInit;
  uint8_t initDone;
  uint8_t skipExit;
  uint8_t exitDone;
  uint8_t tcNo;
  uint8_t orderMinor;
  uint8_t initDescr;
  cypRecord* next;
  void* module;
  uint32_t usage;
  void* volBase;
  void* remBase;
  void* ops;  // loader operations, bound on first use
  void* retainMem;
  uint8_t orderMajor;
  cypCallback coverageHook;
  void* coverageArg;
  cypCallback traceHook;
  void* traceArg;
  const char* name;  // shared string, dynamic programs only
  cypCallback callback;
  void* callbackArg;
  uint8_t freePending;  // removed during its class's walk, freed at its end
};

int cypInit(void);
cypRecord* cypCreateProg(void* module);
int cypInsert(cypRecord* record, TcRecord* tc, uint8_t orderMajor, uint8_t orderMinor);
void cypEnable(cypRecord* record);
void cypDisable(cypRecord* record);
int cypUnlink(cypRecord* record);
int cypFree(cypRecord* record);

cypRecord* cypCreateDynamicProgEx(cypCallback callback, void* argument, uint32_t tcNo, uint8_t orderMinor,
                                  const char* name);
cypRecord* cypCreateDynamicProgPrio(cypCallback callback, void* argument, uint32_t tcNo, uint8_t orderMajor,
                                    uint8_t orderMinor, const char* name);
int cypDeleteDynamicProg(cypRecord* record);

int32_t cypAttach(cypRecord* record);
int32_t cypDetach(cypRecord* record);
void cypWaitDetached(cypRecord* record);

cypRecord* cypGetFirst(void);
cypRecord* cypGetNext(cypRecord* record);
cypRecord* cypFindByName(const char* name);
char* cypGetName(cypRecord* record, char* buffer, uint32_t size);

uint8_t cypGetState(cypRecord* record);
int cypSetState(cypRecord* record, uint8_t state);
uint32_t cypSuspend(cypRecord* record);
uint32_t cypResume(cypRecord* record);
uint8_t cypIsSuspended(cypRecord* record);
uint8_t cypGetTcNo(cypRecord* record);
uint8_t cypGetInitDescr(cypRecord* record);
uint8_t cypGetFlags(cypRecord* record);
uint8_t cypGetUserValue(cypRecord* record);
int cypSetInitDescr(cypRecord* record, uint8_t descr);
int cypSetSubState(cypRecord* record, uint8_t runLimit);
void cypSetDefaultOrder(uint8_t orderMajor);
void* cypGetModuleHandle(cypRecord* record);
void* cypGetModuleHandleAny(cypRecord* record);
int cypIsDynamic(cypRecord* record);
void* cypGetVolDataBase(cypRecord* record);
void* cypGetRemDataBase(cypRecord* record);
int cypSetVolDataBase(cypRecord* record, void* base);
int cypSetRemDataBase(cypRecord* record, void* base);
void* cypGetRetainMem(cypRecord* record);
void cypSetRetainMem(cypRecord* record, void* memory);
int cypSetCoverageHook(cypRecord* record, cypCallback hook, void* argument);
int cypSetTraceHook(cypRecord* record, cypCallback hook, void* argument);
int cypClearCoverageHook(cypRecord* record);
int cypClearTraceHook(cypRecord* record);
int cypHasCoverageHook(cypRecord* record);
int cypHasTraceHook(cypRecord* record);
int cypMarkRemove(cypRecord* record);
int cypSetInstallFlag(cypRecord* record);

// Used by the cycle: whether it runs the program now (counts the run
// limit, self-suspends past it), and one run of it. Module programs reach
// their code through loader operations, which no loader binds yet: their
// run does nothing until then.
int cypIsDue(cypRecord* record);
void cypRun(cypRecord* record);

#ifdef __cplusplus
}
#endif
