/*
 * Turns handles and names into records of the three pools. A handle carries its kind in the upper
 * bits, which select the pool, and the rest addresses the object in it. Name searches walk a whole
 * pool with a visitor, whereas the first/next functions step from handle to handle. No lock is
 * taken here; callers that need a stable result hold the DmLock themselves.
 */
#include <string.h>

#include "dd_io/dm_records.h"
#include "dd_io/dm_state.h"

namespace {

doaPool* poolOfKind(uint32_t kind) {
  switch (kind) {
    case DM_KIND_DRIVER: return dmState.drivers;
    case DM_KIND_DEVICE: return dmState.instances;
    case DM_KIND_OPEN: return dmState.opens;
    default: return nullptr;
  }
}

// The active record of the pool behind `after` (0: the first), or null.
void* nextRecord(uint32_t kind, DmHandle after) {
  doaPool* pool = poolOfKind(kind);
  if (pool == nullptr) return nullptr;
  doaHandle next = doaGetNextHandle(pool, dmPoolHandle(after));
  return next != 0 ? doaGetObjectData(pool, next) : nullptr;
}

// Carries the question into the pool iteration and the answer out of it; found stays null when no
// record matches.
struct NameSearch {
  doaPool* pool;
  const char* name;
  bool activeOnly;
  void* found;
};

// Record layouts differ, so the name is fetched by the caller's accessor.
template <typename Record>
uint8_t visitByName(doaHandle handle, void* user) {
  // Returning 1 goes on to the next object, 0 ends the iteration, so the first match wins.
  auto* search = static_cast<NameSearch*>(user);
  uint32_t state = doaGetObjectState(search->pool, handle);
  // With activeOnly false, an object that is reserved but not yet activated counts as well.
  bool live = state == DOA_ACTIVE || (!search->activeOnly && state == DOA_ALLOCATED);
  if (!live) return 1;
  auto* record = static_cast<Record*>(doaGetObjectDataUnchecked(search->pool, handle));
  // A record can be without a name, for example while a driver is being deleted, and strcmp must
  // not see that null.
  if (record->name == nullptr || strcmp(record->name, search->name) != 0) return 1;
  search->found = record;
  return 0;
}

template <typename Record>
Record* findByName(doaPool* pool, const char* name, bool activeOnly) {
  // A null pool means that the manager is not initialised; the search then finds nothing.
  if (pool == nullptr || name == nullptr) return nullptr;
  NameSearch search{pool, name, activeOnly, nullptr};
  doaIterateAll(pool, visitByName<Record>, &search);
  return static_cast<Record*>(search.found);
}

}  // namespace

DmDriverRecord* dmFindDriver(const char* name) {
  // Drivers not yet activated are included, so a name already being installed is also refused as a
  // duplicate.
  return findByName<DmDriverRecord>(dmState.drivers, name, false);
}

DmInstanceRecord* dmFindInstance(const char* name, bool activeOnly) {
  return findByName<DmInstanceRecord>(dmState.instances, name, activeOnly);
}

extern "C" void* DmHandleGetRecord(DmHandle handle, uint32_t kind) {
  // Bit 29 is no part of a pool handle; the pool would ignore it, so a
  // handle with it set would alias a record.
  if ((handle & DM_KIND_MASK) != kind || (handle & 0x20000000u) != 0) return nullptr;
  doaPool* pool = poolOfKind(kind);
  if (pool == nullptr) return nullptr;
  // The kind bits are stripped first, since the pool knows its objects by the bare pool handle.
  return doaGetObjectData(pool, dmPoolHandle(handle));
}

extern "C" DmDriverRecord* DmGetFirstDriver(void) {
  return static_cast<DmDriverRecord*>(nextRecord(DM_KIND_DRIVER, 0));
}

extern "C" DmDriverRecord* DmGetNextDriver(const DmDriverRecord* record) {
  // The walk continues from the handle stored in the record, so the record must still be readable
  // when this is called.
  return record ? static_cast<DmDriverRecord*>(nextRecord(DM_KIND_DRIVER, record->handle)) : nullptr;
}

extern "C" DmInstanceRecord* DmGetFirstInstance(void) {
  return static_cast<DmInstanceRecord*>(nextRecord(DM_KIND_DEVICE, 0));
}

extern "C" DmInstanceRecord* DmGetNextInstance(const DmInstanceRecord* record) {
  return record ? static_cast<DmInstanceRecord*>(nextRecord(DM_KIND_DEVICE, record->handle)) : nullptr;
}

extern "C" DmOpenRecord* DmGetFirstOpen(void) { return static_cast<DmOpenRecord*>(nextRecord(DM_KIND_OPEN, 0)); }

extern "C" DmOpenRecord* DmGetNextOpen(const DmOpenRecord* record) {
  return record ? static_cast<DmOpenRecord*>(nextRecord(DM_KIND_OPEN, record->handle)) : nullptr;
}
