// Kernel FIFOs: a byte ring under one recursive lock, with one semaphore
// for waiting writers and one for waiting readers.
//
// The lock is always entered, also by the attaching task (it is recursive):
// inside it `attached` can then only mean "attached by the caller", and
// other tasks simply wait at the lock until the FIFO is released.
#include "kernel/rtk_fifo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/host_clock.h"
#include "host/host_mutex.h"
#include "host/host_semaphore.h"
#include "kernel/rtk_lock.h"

namespace {

struct RtkFifoRecord {
  RtkObjectHeader header;
  HostMutex* lock;
  uint32_t attached;
  uint8_t* buffer;
  uint32_t readPos;
  uint32_t writePos;
  uint32_t size;
  uint32_t freeBytes;
  uint32_t overwrite;
  HostSemaphore* spaceSem;
  HostSemaphore* dataSem;
  uint32_t waitingWriters;
  uint32_t waitingReaders;
};

static_assert(sizeof(RtkFifoRecord) <= 116, "FIFO record must fit its type's record size");

RtkFifoRecord* lookup(RtkIdent ident, RtkStatus* status) {
  return static_cast<RtkFifoRecord*>(RtkLookupObject(ident, RTK_OBJ_FIFO, status));
}

void releaseHostObjects(RtkFifoRecord* f) {
  hostSemDestroy(f->dataSem);
  hostSemDestroy(f->spaceSem);
  hostMutexDestroy(f->lock);
  delete[] f->buffer;
}

uint32_t usedBytes(const RtkFifoRecord* f) { return f->size - f->freeBytes; }

// Waits with the lock held on entry and exit (released around each wait)
// until ready() holds; each wait is bounded by the time left.
template <typename Ready>
RtkStatus waitUntil(RtkFifoRecord* f, HostSemaphore* sem, uint32_t* waiting, uint32_t timeoutUs, RtkStatus noWait,
                    Ready ready) {
  if (timeoutUs == 0) return noWait;
  if (f->attached) return RTK_E_FIFO_ATTACHED;
  uint32_t ms = RtkUsecToMs(timeoutUs);
  bool forever = ms == RTK_WAIT_FOREVER;
  uint64_t deadlineNs = hostMonotonicNs() + uint64_t{ms} * 1000000;
  RtkStatus status = RTK_OK;
  ++*waiting;
  while (!ready()) {
    uint64_t waitUs = kHostWaitForever;
    if (!forever) {
      uint64_t now = hostMonotonicNs();
      if (now >= deadlineNs) {
        status = RTK_E_TIMEOUT;
        break;
      }
      waitUs = (deadlineNs - now + 999) / 1000;
    }
    hostMutexUnlock(f->lock);
    hostSemWait(sem, waitUs);
    hostMutexLock(f->lock);
  }
  --*waiting;
  return status;
}

// One post wakes one waiter; whoever finishes passes the wakeup on while
// waiters of its own kind remain and could proceed, so that a single
// transfer that satisfies several waiters does not leave some asleep.
void wakeWaiters(RtkFifoRecord* f) {
  if (f->waitingReaders > 0 && usedBytes(f) > 0) hostSemPost(f->dataSem);
  if (f->waitingWriters > 0 && (f->freeBytes > 0 || f->overwrite)) hostSemPost(f->spaceSem);
}

void copyIn(RtkFifoRecord* f, const uint8_t* data, uint32_t length) {
  uint32_t first = std::min(length, f->size - f->writePos);
  std::memcpy(f->buffer + f->writePos, data, first);
  std::memcpy(f->buffer, data + first, length - first);
  f->writePos = (f->writePos + length) % f->size;
}

void copyOut(RtkFifoRecord* f, uint8_t* buffer, uint32_t length) {
  uint32_t first = std::min(length, f->size - f->readPos);
  std::memcpy(buffer, f->buffer + f->readPos, first);
  std::memcpy(buffer + first, f->buffer, length - first);
  f->readPos = (f->readPos + length) % f->size;
}

}  // namespace

extern "C" {

RtkStatus RtkCreateFifo(const char* name, uint32_t size, uint32_t overwrite, RtkIdent* ident) {
  if (!ident || size == 0) return RTK_E_FIFO_CREATE;
  void* record = nullptr;
  RtkStatus status = RtkBeginCreate(RTK_OBJ_FIFO, name, ident, &record);
  if (status != RTK_OK) return status;
  auto* f = static_cast<RtkFifoRecord*>(record);
  f->buffer = new (std::nothrow) uint8_t[size]();
  f->lock = hostMutexCreate();
  f->spaceSem = hostSemCreate(0);
  f->dataSem = hostSemCreate(0);
  if (!f->buffer || !f->lock || !f->spaceSem || !f->dataSem) {
    releaseHostObjects(f);
    RtkFreeObject(*ident);
    *ident = 0;
    return RTK_E_FIFO_CREATE;
  }
  f->size = size;
  f->freeBytes = size;
  f->overwrite = overwrite ? 1 : 0;
  RtkPublishObject(*ident);
  return RTK_OK;
}

RtkStatus RtkDeleteFifo(RtkIdent ident) {
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  hostMutexLock(f->lock);
  RtkUnpublishObject(ident);
  if (f->attached) hostMutexUnlock(f->lock);
  hostMutexUnlock(f->lock);
  releaseHostObjects(f);
  RtkFreeObject(ident);
  return RTK_OK;
}

RtkStatus RtkWriteFifo(RtkIdent ident, const void* data, uint32_t length, uint32_t timeoutUs) {
  if (!data) return RTK_E_FIFO_WRITE;
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  if (length > f->size) return RTK_E_FIFO_WRITE;
  HostMutexGuard guard(f->lock);
  if (f->freeBytes < length && !f->overwrite) {
    status = waitUntil(f, f->spaceSem, &f->waitingWriters, timeoutUs, RTK_E_FIFO_WRITE,
                       [&] { return f->freeBytes >= length; });
    if (status != RTK_OK) return status;
  }
  copyIn(f, static_cast<const uint8_t*>(data), length);
  if (f->freeBytes < length) {
    // Overwrite mode: the oldest bytes are lost, the ring now starts at the
    // newest write's end.
    f->readPos = f->writePos;
    f->freeBytes = 0;
  } else {
    f->freeBytes -= length;
  }
  wakeWaiters(f);
  return RTK_OK;
}

RtkStatus RtkReadFifo(RtkIdent ident, void* buffer, uint32_t length, uint32_t timeoutUs) {
  if (!buffer) return RTK_E_FIFO_READ;
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  if (length > f->size) return RTK_E_FIFO_READ;
  HostMutexGuard guard(f->lock);
  if (usedBytes(f) < length) {
    status = waitUntil(f, f->dataSem, &f->waitingReaders, timeoutUs, RTK_E_FIFO_READ,
                       [&] { return usedBytes(f) >= length; });
    if (status != RTK_OK) return status;
  }
  copyOut(f, static_cast<uint8_t*>(buffer), length);
  f->freeBytes += length;
  wakeWaiters(f);
  return RTK_OK;
}

RtkStatus RtkGetFifoInfo(RtkIdent ident, uint32_t* freeBytes, uint32_t* usedBytesOut) {
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  HostMutexGuard guard(f->lock);
  if (freeBytes) *freeBytes = f->freeBytes;
  if (usedBytesOut) *usedBytesOut = usedBytes(f);
  return RTK_OK;
}

RtkStatus RtkClearFifo(RtkIdent ident) {
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  HostMutexGuard guard(f->lock);
  f->readPos = 0;
  f->writePos = 0;
  f->freeBytes = f->size;
  std::memset(f->buffer, 0, f->size);
  wakeWaiters(f);
  return RTK_OK;
}

RtkStatus RtkAttachFifo(RtkIdent ident) {
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  hostMutexLock(f->lock);
  // Attaching twice keeps one hold, so that one release ends it.
  if (f->attached) hostMutexUnlock(f->lock);
  f->attached = 1;
  return RTK_OK;
}

RtkStatus RtkReleaseFifo(RtkIdent ident) {
  RtkStatus status;
  RtkFifoRecord* f = lookup(ident, &status);
  if (!f) return status;
  HostMutexGuard guard(f->lock);
  if (!f->attached) return RTK_E_FIFO_NOT_ATTACHED;
  f->attached = 0;
  hostMutexUnlock(f->lock);
  return RTK_OK;
}

}  // extern "C"
