#pragma once
// Kernel locks: named critical sections (recursive), counting semaphores
// with a maximum and microsecond timeouts, and the global interrupt lock.
//
// The interrupt lock is one process-wide recursive lock that stands in for
// disabling interrupts: hold it for a few statements only, never across a
// wait. Nested use by one task is allowed; every disable needs its enable.
#include <stdint.h>

#include "kernel/rtk_object.h"

#define RTK_WAIT_FOREVER 0xFFFFFFFFu

#ifdef __cplusplus
extern "C" {
#endif

RtkStatus RtkCreateCriticalSection(const char* name, RtkIdent* ident);
RtkStatus RtkDeleteCriticalSection(RtkIdent ident);
RtkStatus RtkEnterCriticalSection(RtkIdent ident);
RtkStatus RtkLeaveCriticalSection(RtkIdent ident);

RtkStatus RtkCreateSemaphore(const char* name, uint32_t count, RtkIdent* ident);
RtkStatus RtkCreateSemaphoreEx(const char* name, uint32_t initial, uint32_t maximum, RtkIdent* ident);
RtkStatus RtkAcquireSemaphore(RtkIdent ident, uint32_t timeoutUs);
RtkStatus RtkReleaseSemaphore(RtkIdent ident);
RtkStatus RtkGetSemaphoreInfo(RtkIdent ident, uint32_t* maximum, uint32_t* count, uint32_t* waiting);
RtkStatus RtkDeleteSemaphore(RtkIdent ident);

void RtkDisableInterrupts(void);
int RtkEnableInterrupts(void);
int sysLock(void);
void sysUnlock(void);

int RtkConnectInterrupt(uint32_t vector, void (*handler)(void*), void* arg);
int RtkConnectInterruptEx(uint32_t vector, void (*handler)(void*), void* arg, uint32_t flags);
int RtkDisconnectInterrupt(uint32_t vector);
void RtkBusyWait(uint32_t time);

// Microseconds to the milliseconds a host wait takes: 0 stays 0 (no wait),
// RTK_WAIT_FOREVER stays forever, anything else is rounded up.
uint32_t RtkUsecToMs(uint32_t us);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// Holds the interrupt lock for one scope (C++ callers).
class RtkInterruptGuard {
 public:
  RtkInterruptGuard() { RtkDisableInterrupts(); }
  ~RtkInterruptGuard() { RtkEnableInterrupts(); }
  RtkInterruptGuard(const RtkInterruptGuard&) = delete;
  RtkInterruptGuard& operator=(const RtkInterruptGuard&) = delete;
};
#endif
