#pragma once
// Kernel FIFOs (object type 8): byte rings with blocking reads and writes
// and an optional overwrite mode, safe for any number of readers and
// writers on different tasks.
//
// A FIFO carries bytes, not messages: a read takes exactly the number of
// bytes asked for. Timeouts are in microseconds: 0 never waits,
// RTK_WAIT_FOREVER waits without limit. Costs: each write or read copies
// its bytes once under the FIFO's lock, which is released around every
// wait. The buffer is allocated once at creation.
//
// RtkAttachFifo gives the calling task the FIFO's lock until RtkReleaseFifo,
// so that several operations form one step; while attached, the task's own
// operations never wait (25035 where they would have to), and other tasks'
// operations wait until the FIFO is released.
#include <stdint.h>

#include "kernel/rtk_object.h"

enum {
  RTK_E_FIFO_CREATE = 25030,    // null output, zero size, memory or host failure
  RTK_E_FIFO_WRITE = 25032,     // null data, more than the FIFO holds, full and no waiting
  RTK_E_FIFO_READ = 25033,      // null buffer, more than the FIFO holds, too little data and no waiting
  RTK_E_FIFO_NOT_ATTACHED = 25034,  // release without attach
  RTK_E_FIFO_ATTACHED = 25035,  // the call would have to wait while the FIFO is attached
};

#ifdef __cplusplus
extern "C" {
#endif

RtkStatus RtkCreateFifo(const char* name, uint32_t size, uint32_t overwrite, RtkIdent* ident);
RtkStatus RtkDeleteFifo(RtkIdent ident);
RtkStatus RtkWriteFifo(RtkIdent ident, const void* data, uint32_t length, uint32_t timeoutUs);
RtkStatus RtkReadFifo(RtkIdent ident, void* buffer, uint32_t length, uint32_t timeoutUs);
RtkStatus RtkGetFifoInfo(RtkIdent ident, uint32_t* freeBytes, uint32_t* usedBytes);
RtkStatus RtkClearFifo(RtkIdent ident);
RtkStatus RtkAttachFifo(RtkIdent ident);
RtkStatus RtkReleaseFifo(RtkIdent ident);

#ifdef __cplusplus
}
#endif
