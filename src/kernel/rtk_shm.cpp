// Kernel shared memory over a process-private host mapping. A new host
// block reads zero, so creation needs no zeroing pass of its own.
#include "kernel/rtk_shm.h"

#include "host/host_privmap.h"

namespace {

struct RtkShmRecord {
  RtkObjectHeader header;
  HostPrivMap* mapping;
  uint32_t size;
  void* address;
};

static_assert(sizeof(RtkShmRecord) <= 56, "shared memory record must fit its type's record size");

RtkShmRecord* lookup(RtkIdent ident, RtkStatus* status) {
  return static_cast<RtkShmRecord*>(RtkLookupObject(ident, RTK_OBJ_SHARED_MEMORY, status));
}

}  // namespace

extern "C" {

RtkStatus RtkCreateSharedMemory(const char* name, uint32_t size, RtkIdent* ident) {
  if (!ident) return RTK_E_SHM_CREATE;
  void* record = nullptr;
  RtkStatus status = RtkBeginCreate(RTK_OBJ_SHARED_MEMORY, name, ident, &record);
  if (status != RTK_OK) return status;
  auto* s = static_cast<RtkShmRecord*>(record);
  s->mapping = hostPrivMapCreate(size);
  if (!s->mapping) {
    RtkFreeObject(*ident);
    *ident = 0;
    return RTK_E_SHM_CREATE;
  }
  s->size = size;
  RtkPublishObject(*ident);
  return RTK_OK;
}

RtkStatus RtkMapSharedMemory(RtkIdent ident, void** address) {
  RtkStatus status;
  RtkShmRecord* s = lookup(ident, &status);
  if (!s) return status;
  if (!address) return RTK_E_SHM_MAP;
  void* view = hostPrivMapView(s->mapping);
  if (!view) return RTK_E_SHM_MAP;
  s->address = view;
  *address = view;
  return RTK_OK;
}

RtkStatus RtkUnmapSharedMemory(RtkIdent ident) {
  RtkStatus status;
  RtkShmRecord* s = lookup(ident, &status);
  if (!s) return status;
  // Forgetting the view once it is gone keeps a second unmap from hitting
  // whatever the host has mapped at that address since.
  if (!hostPrivMapUnview(s->mapping, s->address)) return RTK_E_SHM_UNMAP;
  s->address = nullptr;
  return RTK_OK;
}

RtkStatus RtkDeleteSharedMemory(RtkIdent ident) {
  RtkStatus status;
  RtkShmRecord* s = lookup(ident, &status);
  if (!s) return status;
  RtkUnpublishObject(ident);
  hostPrivMapClose(s->mapping);
  RtkFreeObject(ident);
  return RTK_OK;
}

}  // extern "C"
