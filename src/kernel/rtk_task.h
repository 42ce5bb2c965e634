#pragma once
// Kernel tasks, task events, task event timers and task priorities.
//
// A kernel task is a host thread with a kernel object (type 1) around it:
// a name, a priority of 1 to 255 (255 the most urgent), sixteen per-task
// values, sixteen event bits that other tasks and timers send, and a
// suspend state. Wherever a task identifier is expected, 0 names the
// calling task.
//
// Events: RtkSendTaskEvent may be called from any thread (also the host
// timer thread); only the task's own thread may RtkReceiveTaskEvent.
// Task event timers (type 15) send bits once or periodically from the
// host timer thread; their period is at least one millisecond.
//
// Deleting another task parks its thread for good instead of ending it:
// the thread may hold locks of other objects, which stay held, but nothing
// it owned is torn down under its feet. A deleted task never runs again.
#include <stdbool.h>
#include <stdint.h>

#include "kernel/rtk_object.h"

enum {
  RTK_E_PRIORITY_RANGE = 25010,  // priority outside 1-255
  RTK_E_STACK_RANGE = 25011,     // stack + extra stack outside 1024 B .. 1 MiB
  RTK_E_RESUME = 25012,          // resume of a task not suspended exactly once
  RTK_E_SUSPEND = 25013,         // task already suspended, or host failure
  RTK_E_TASK_VALUE = 25014,      // task value index outside 0-15 or no output
  RTK_E_TASK_CREATE = 25016,     // missing entry/output or host resource failure
};

// RtkCreateTask flags.
#define RTK_TASK_SUSPENDED 0x1u

// RtkTaskRecord.state bits; 0 means ready.
#define RTK_TASK_STATE_SUSPENDED 0x1u
#define RTK_TASK_STATE_SLEEPING 0x4u

// RtkReceiveTaskEvent mode bit 0: wait for all bits of the mask (else any).
#define RTK_EVENT_WAIT_ALL 0x1u

#define RTK_TASK_VALUE_COUNT 16

typedef void (*RtkTaskEntry)(void* argument);
typedef void (*RtkTaskHookCallback)(RtkIdent task, void* user);
typedef struct RtkTaskHookSlot RtkTaskHookSlot;

#ifdef __cplusplus
extern "C" {
#endif

// Creates a task running entry(argument) on a new host thread; flags bit 0
// creates it suspended (it runs after RtkResumeTask). Checks in this order:
// entry or output missing 25016; priority 25010; name in use 25004;
// stackSize + extraStackSize 25011; no record 25003.
RtkStatus RtkCreateTask(const char* name, uint16_t priority, uint32_t stackSize, uint32_t extraStackSize,
                        uint32_t flags, RtkTaskEntry entry, void* argument, RtkIdent* ident);
// Deleting the calling task does not return.
RtkStatus RtkDeleteTask(RtkIdent ident);
// 0 on threads not made by RtkCreateTask (main thread, host timer thread).
RtkIdent RtkGetCurrentTaskIdent(void);

// `a` and `b` are accepted and left untouched on this host; reserved is 0.
RtkStatus RtkGetTaskInfo(RtkIdent ident, uint32_t* state, uint16_t* priority, uint32_t* a, uint32_t* b,
                         uint32_t* reserved, uint32_t* threadId);
RtkStatus RtkGetTaskPriority(RtkIdent ident, uint16_t* priority);
RtkStatus RtkSetTaskPriority(RtkIdent ident, uint16_t priority);
RtkStatus RtkGetTaskValue(RtkIdent ident, uint8_t index, uint32_t* value);
RtkStatus RtkSetTaskValue(RtkIdent ident, uint8_t index, uint32_t value);
bool RtkIsTaskReady(RtkIdent ident);
bool RtkIsTaskSuspended(RtkIdent ident);
RtkStatus RtkSuspendTask(RtkIdent ident);
RtkStatus RtkResumeTask(RtkIdent ident);
// Sleeps microseconds / 1000 ms (truncated; below 1000 only yields).
void RtkSleepTaskUsec(uint32_t microseconds);

RtkStatus RtkSendTaskEvent(RtkIdent ident, uint16_t bits);
// Gives all pending bits (not only the mask's) and clears only the mask
// bits. Mask 0 gives the pending bits without clearing or waiting.
RtkStatus RtkReceiveTaskEvent(RtkIdent ident, uint16_t mask, uint32_t mode, uint32_t timeoutUs, uint16_t* bits);

RtkStatus RtkSendTaskEventAfter(RtkIdent ident, uint16_t bits, uint32_t delayUs, RtkIdent* timer);
RtkStatus RtkSendTaskEventCyclic(RtkIdent ident, uint16_t bits, uint32_t periodUs, RtkIdent* timer);
RtkStatus RtkCancelTaskTimer(RtkIdent timer);

// Null when the table's 16 slots are taken. Hooks run on the creating or
// deleting thread with their table's lock held.
RtkTaskHookSlot* RtkAddTaskCreateHook(RtkTaskHookCallback callback, void* user);
RtkTaskHookSlot* RtkAddTaskDeleteHook(RtkTaskHookCallback callback, void* user);
void RtkRemoveTaskHook(RtkTaskHookSlot* slot);

RtkTaskEntry RtkGetTaskEntry(RtkIdent ident);
// Tasks are preemptive host threads: these do nothing, callers still pair them.
void RtkDisableTaskSwitch(void);
void RtkEnableTaskSwitch(void);

// The priority for a task of that name: the registry value
// "TASKS/<name>/Priority", else the built-in table, else 2 with
// *notFound = 1 (the logging form then writes warning 8093).
uint16_t GetObjectPriority(const char* name, uint8_t* notFound);
// The configured priority of a task, if any: answers 1 and the priority
// (1-255) when one is configured for `name`, else 0. The registry installs
// its reader of "TASKS/<name>/Priority" here when it comes up; the kernel
// sits below the registry and cannot call it directly.
typedef int (*RtkPrioritySource)(const char* name, uint16_t* priority);
void RtkSetPrioritySource(RtkPrioritySource source);
uint16_t GetObjectPriorityQuiet(const char* name, uint8_t* notFound);

#ifdef __cplusplus
}
#endif
