#pragma once
// The debug API: one debugging client inside the runtime sets software
// breakpoints in the runtime's own code, stops, steps and continues
// runtime tasks, and receives breakpoint-hit and step-done events on a
// message queue of its own. Breakpoints are one-byte patches (0xCC); the
// debug companion reports the int3 and holds the thread, the exception
// channel hands the record to debugHandleException.
//
// "DbgLock" guards the client and breakpoint lists and every patch;
// debugStep waits for its step without holding it.
#include <stdint.h>

#include "exception/exc_data.h"
#include "exception/exc_pipe_record.h"
#include "kernel/rtk_object.h"

#define DEBUGAPI_COMPONENT "DebugApi"

enum { DEBUG_MSG_BREAKPOINT = 0, DEBUG_MSG_STEP_DONE = 1 };

// The unit of a client's queue (68 bytes), written and read whole.
struct DebugMessage {
  uint32_t kind;
  RtkIdent task;
  ExcRegisters registers;
  uint32_t address;
  uint32_t value;
};
static_assert(sizeof(DebugMessage) == 68, "debug message layout");

struct DebugClient;
struct DebugBreakpoint;

bool debugInitializeApi(void);
// Null when a client is connected already or the client cannot be made;
// `owner` must not be 0.
DebugClient* debugConnectClient(const char* name, uint32_t owner);
// Removes every breakpoint, whoever set it.
void debugDisconnectClient(DebugClient* client);
bool debugSetBreakpoint(DebugClient* client, uint32_t address, uint32_t userValue);
bool debugDeleteBreakpoint(DebugClient* client, uint32_t address);
bool debugStop(DebugClient* client, RtkIdent task);
bool debugGo(DebugClient* client, RtkIdent task);
bool debugStep(DebugClient* client, RtkIdent task);
bool debugTaskIsStopped(RtkIdent task);
// 0 received, 2 timeout, 1 any other failure.
int debugReceiveMessage(DebugClient* client, DebugMessage* message, uint32_t timeoutUs);
int debugSendMessage(DebugClient* client, const DebugMessage* message, uint32_t timeoutUs);
bool debugEnableTask(RtkIdent task);
bool debugDisableTask(RtkIdent task);
// For a breakpoint or single-step record: true when the debug API took it.
// A breakpoint that is none of ours is left to the caller to report.
bool debugHandleException(const ExceptionPipeRecord* record);
DebugBreakpoint* isExecOnBreakpoint(DebugClient* client, RtkIdent task, uint32_t eip);
bool setOpcode(uint32_t address, uint8_t value);
