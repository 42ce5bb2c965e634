#pragma once
// The task record (kernel object type 1) shared by the task, event, timer
// and hook code. Internal to the kernel.
//
// The record is a pool element of RtkObjectRecordSize(RTK_OBJ_TASK) bytes,
// zeroed at allocation. Fields after the header:
//   thread    host thread (null once the task's thread has gone)
//   threadId  host thread id
//   eventSem  the task waits here for events; posted only when a wait is
//             satisfied (waitMode 1), so it never holds a stale unit
//   waitMode  0 not waiting, 1 satisfied, 2 waiting for all mask bits,
//             3 waiting for any mask bit
//   events, waitMask, waitMode are guarded by `lock`
#include <stdint.h>

#include "host/host_mutex.h"
#include "host/host_semaphore.h"
#include "host/host_task.h"
#include "kernel/rtk_task.h"

enum : uint8_t { kWaitNone = 0, kWaitSatisfied = 1, kWaitAll = 2, kWaitAny = 3 };

struct RtkTaskRecord {
  RtkObjectHeader header;
  HostTask* thread;
  uint32_t threadId;
  HostSemaphore* eventSem;
  uint8_t waitMode;
  uint16_t events;
  uint16_t waitMask;
  uint32_t priority;
  uint32_t state;
  uint32_t values[RTK_TASK_VALUE_COUNT];
  HostMutex* lock;
  RtkTaskEntry entry;
};

static_assert(sizeof(RtkTaskRecord) <= 160, "task record must fit the pool element of the type table");

// The task record of `ident` (0: the calling task), with the lookup status.
RtkTaskRecord* rtkTaskLookup(RtkIdent ident, RtkStatus* status);

// Calls every hook of the creation or deletion table with `task`.
void rtkTaskRunCreateHooks(RtkIdent task);
void rtkTaskRunDeleteHooks(RtkIdent task);
