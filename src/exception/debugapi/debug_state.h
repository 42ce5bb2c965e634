#pragma once
// The debug API's module state and records (internal).
#include "exception/debugapi/debug_api.h"
#include "kernel/base/kolist.h"
#include "kernel/base/kostrpart.h"

#define DEBUG_QUEUE_BYTES 8192u

struct DebugClient {
  kolistNode node;
  char* name;
  RtkIdent queue;
  DebugBreakpoint* steppedOver;
  uint8_t goAfterStep;
  RtkIdent stepDone;  // binary semaphore: the automatic-reset event
  uint32_t owner;
  ExcRegisters stepRegisters;  // of the thread when its last step was done
};

struct DebugBreakpoint {
  kolistNode node;
  DebugClient* client;
  uint32_t address;
  uint32_t userValue;
  uint8_t savedByte;
};

struct DebugState {
  kostrpart* names;
  RtkIdent lock;
  kolistHead clients;
  kolistHead breakpoints;
  ExceptionPipeRecord lastRecord;
};

extern DebugState g_debug;

void debugLock(void);
void debugUnlock(void);
// The client's breakpoint at the address (lock held); null when none.
DebugBreakpoint* debugFindBreakpoint(DebugClient* client, uint32_t address);
// Any client's breakpoint at the address (lock held).
DebugBreakpoint* debugFindAnyBreakpoint(uint32_t address);
uint32_t debugThreadOfTask(RtkIdent task);

#define DEBUG_LOG(...) debugLog(DEBUGAPI_COMPONENT, 1, __LINE__, __FILE__, __func__, __VA_ARGS__)
