/*
 * Implements named recursive locks as kernel objects, each pairing a pool record with a host
 * mutex. Creation reserves a record, gives it a mutex and then publishes it; the other calls turn
 * the ident back into the record through lookup, which also rejects objects of another type.
 */
#include "host/host_mutex.h"
#include "kernel/rtk_lock.h"

namespace {

// Critical section record (kernel object type 3, 32-bit host):
//   offset size meaning
//   0      40   RtkObjectHeader
//   40     4    host mutex (recursive: the holder may enter again)
struct CritSecRecord {
  RtkObjectHeader header;
  HostMutex* mutex;
};
static_assert(sizeof(CritSecRecord) <= 72, "critical section record exceeds its table size");

CritSecRecord* lookup(RtkIdent ident, RtkStatus* st) {
  return static_cast<CritSecRecord*>(RtkLookupObject(ident, RTK_OBJ_CRITICAL_SECTION, st));
}

}  // namespace

extern "C" {

RtkStatus RtkCreateCriticalSection(const char* name, RtkIdent* ident) {
  if (!ident) return RTK_E_CS_NULL_OUTPUT;
  void* rec = nullptr;
  RtkIdent id = 0;
  RtkStatus st = RtkBeginCreate(RTK_OBJ_CRITICAL_SECTION, name, &id, &rec);
  if (st != RTK_OK) return st;
  auto* cs = static_cast<CritSecRecord*>(rec);
  cs->mutex = hostMutexCreate();
  // The reserved record has to go back to the pool here, or its element and name would stay taken.
  // *ident is still unwritten at this point.
  if (!cs->mutex) {
    RtkFreeObject(id);
    return RTK_E_NO_RESOURCE;
  }
  *ident = id;
  RtkPublishObject(id);
  return RTK_OK;
}

RtkStatus RtkDeleteCriticalSection(RtkIdent ident) {
  RtkStatus st;
  CritSecRecord* cs = lookup(ident, &st);
  if (!cs) return st;
  // Deactivated first, so that the ident is withdrawn before its mutex goes away.
  RtkUnpublishObject(ident);
  hostMutexDestroy(cs->mutex);
  cs->mutex = nullptr;
  RtkFreeObject(ident);
  return RTK_OK;
}

RtkStatus RtkEnterCriticalSection(RtkIdent ident) {
  RtkStatus st;
  CritSecRecord* cs = lookup(ident, &st);
  if (!cs) return st;
  hostMutexLock(cs->mutex);
  return RTK_OK;
}

RtkStatus RtkLeaveCriticalSection(RtkIdent ident) {
  RtkStatus st;
  CritSecRecord* cs = lookup(ident, &st);
  if (!cs) return st;
  hostMutexUnlock(cs->mutex);
  return RTK_OK;
}

}  // extern "C"
