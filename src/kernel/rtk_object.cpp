/*
 * Keeps kernel objects of different types in one pool of equal-sized elements, with the pool
 * handle serving as the object's ident. RtkBeginCreate checks the name, allocates and labels a
 * record under the creation lock; the caller then fills in its own fields and calls
 * RtkPublishObject. RtkLookupObject turns an ident back into a record after checking its type.
 * Deletion runs the other way: unpublish, release what the record owns, then free.
 */
#include "kernel/rtk_object.h"

#include <cstdlib>
#include <cstring>

#include "host/host_mutex.h"
#include "kernel/base/doa.h"

namespace {

struct TypeEntry {
  const char* name;
  uint32_t recordSize;
};

// Record sizes are those of the 32-bit records; each kind's record file
// asserts that its struct fits.
constexpr TypeEntry kTypes[RTK_OBJ_TYPE_COUNT] = {
    {"RTK_OBJ_INVALID", 0},        {"RTK_OBJ_TASK", 160},      {"RTK_OBJ_SEMAPHORE", 56},
    {"RTK_OBJ_CRITICAL_SECTION", 72}, {"RTK_OBJ_TIMER", 56},   {"RTK_OBJ_INTERRUPT", 0},
    {"RTK_OBJ_EXCEPTION", 0},      {"RTK_OBJ_PLAINFIFO", 68},  {"RTK_OBJ_FIFO", 116},
    {"RTK_OBJ_MEMORY", 0},         {"RTK_OBJ_SHARED_MEMORY", 56}, {"RTK_OBJ_DEBUGGER", 0},
    {"RTK_OBJ_LOG", 0},            {"RTK_OBJ_RTC", 0},         {"RTK_OBJ_MISC", 0},
    {"RTK_OBJ_TASKTIMER", 60},
};

constexpr uint32_t largestRecord() {
  uint32_t m = 0;
  for (const TypeEntry& t : kTypes) m = t.recordSize > m ? t.recordSize : m;
  return m;
}
static_assert(largestRecord() == 160, "the task record sets the element size");

constexpr uint32_t kFirstBlockElements = 1536;

doaPool* g_pool = nullptr;
uint8_t g_kernelUp = 0;

// Serialises every creation's name check with its allocation and naming,
// and every write of a header, so two tasks cannot both take one name.
HostMutex* creationLock() {
  static HostMutex* lock = [] {
    HostMutex* m = hostMutexCreate();
    if (!m) std::abort();  // start-up cannot go on without it
    return m;
  }();
  return lock;
}

// Does no state check of its own, which lets it reach elements that are allocated but not yet
// published. Callers must already know that the ident is valid.
RtkObjectHeader* headerOf(RtkIdent ident) {
  return static_cast<RtkObjectHeader*>(doaGetObjectDataUnchecked(g_pool, ident));
}

// Only the first RTK_OBJECT_NAME_MAX characters count, matching the cut made by RtkSetObjectName,
// so two longer names with the same beginning are one name.
bool nameEquals(const RtkObjectHeader* h, const char* name) {
  return std::strncmp(h->name, name, RTK_OBJECT_NAME_MAX) == 0;
}

struct NameSearch {
  const char* name;
  bool includeBuilding;  // allocated elements count too: they are being created
};

// Returning 0 ends the walk at this handle and 1 carries on.
uint8_t stopAtName(doaHandle handle, void* user) {
  auto* s = static_cast<NameSearch*>(user);
  uint32_t state = doaGetObjectState(g_pool, handle);
  bool visible = state == DOA_ACTIVE || (s->includeBuilding && state == DOA_ALLOCATED);
  return visible && nameEquals(headerOf(handle), s->name) ? 0 : 1;
}

RtkIdent findName(const char* name, bool includeBuilding) {
  if (!g_pool || !name) return 0;
  NameSearch s{name, includeBuilding};
  return includeBuilding ? doaIterateAll(g_pool, stopAtName, &s) : doaIterateObjects(g_pool, stopAtName, &s);
}

}  // namespace

extern "C" {

int RtkKernelInit(void) {
  g_kernelUp = 1;
  RtkCreateObjectPool();
  return 0;
}

uint8_t RtkIsKernelUp(void) { return g_kernelUp; }

RtkStatus RtkCreateObjectPool(void) {
  // Made once: a second pool would orphan every object of the first.
  if (g_pool) return RTK_OK;
  // Each element has room for the largest record, 160 bytes, so a freed element can be reused for
  // any type.
  g_pool = doaCreate(largestRecord(), kFirstBlockElements);
  return g_pool ? RTK_OK : RTK_E_POOL_CREATE;
}

void RtkDestroyObjectPool(void) {
  doaDestroy(g_pool);
  g_pool = nullptr;
}

const char* RtkObjectTypeName(uint32_t type) { return type < RTK_OBJ_TYPE_COUNT ? kTypes[type].name : nullptr; }

uint32_t RtkObjectRecordSize(uint32_t type) { return type < RTK_OBJ_TYPE_COUNT ? kTypes[type].recordSize : 0; }

RtkIdent RtkAllocObject(uint32_t type, void** record) {
  uint32_t size = RtkObjectRecordSize(type);
  // Types with record size 0, such as RTK_OBJ_INTERRUPT, and types beyond the table cannot be
  // allocated.
  if (!g_pool || size == 0) return 0;
  HostMutexGuard guard(creationLock());
  RtkIdent ident = doaNewObject(g_pool);
  if (ident == 0) return 0;
  auto* h = headerOf(ident);
  // Clears the type's own record size, for example 56 bytes of the 160 for a semaphore. Creators
  // rely on this: RtkCreateFifo never sets its read and write positions.
  std::memset(h, 0, size);
  h->type = type;
  if (record) *record = h;
  return ident;
}

void RtkSetObjectName(void* record, const char* name) {
  if (!record) return;
  auto* h = static_cast<RtkObjectHeader*>(record);
  HostMutexGuard guard(creationLock());
  std::memset(h->name, 0, sizeof h->name);
  if (name) std::strncpy(h->name, name, RTK_OBJECT_NAME_MAX);
}

void RtkPublishObject(RtkIdent ident) { doaActivateObject(g_pool, ident); }

void RtkUnpublishObject(RtkIdent ident) { doaDeactivateObject(g_pool, ident); }

void RtkFreeObject(RtkIdent ident) { doaFreeObject(g_pool, ident); }

void* RtkLookupObject(RtkIdent ident, uint32_t type, RtkStatus* status) {
  RtkStatus st = RTK_E_IDENT_UNKNOWN;
  auto* h = static_cast<RtkObjectHeader*>(doaGetObjectData(g_pool, ident));
  // RTK_OBJ_INVALID acts as a wildcard here, which RtkGetObjectInfo uses; otherwise a FIFO's ident
  // passed as a critical section gives RTK_E_WRONG_TYPE.
  if (h) st = (type == RTK_OBJ_INVALID || h->type == type) ? RTK_OK : RTK_E_WRONG_TYPE;
  if (status) *status = st;
  return st == RTK_OK ? h : nullptr;
}

RtkIdent RtkFindObjectByName(const char* name) { return findName(name, false); }

RtkIdent RtkGetIdentOfRecord(const void* record) { return doaGetHandleByData(g_pool, record); }

RtkStatus RtkGetIdent(const char* name, RtkIdent* ident, uint32_t* type) {
  RtkIdent found = RtkFindObjectByName(name);
  if (found == 0) return RTK_E_NAME_UNKNOWN;
  if (ident) *ident = found;
  if (type) *type = headerOf(found)->type;
  return RTK_OK;
}

RtkStatus RtkGetObjectInfo(RtkIdent ident, uint32_t nameSize, uint32_t* type, char* nameBuffer) {
  RtkStatus st;
  auto* h = static_cast<RtkObjectHeader*>(RtkLookupObject(ident, RTK_OBJ_INVALID, &st));
  if (!h) return st;
  if (type) *type = h->type;
  if (nameBuffer && nameSize != 0) {
    size_t n = std::strlen(h->name);
    // Leaves room for the terminator: with nameSize 4, "abcdef" comes back as "abc".
    if (n > nameSize - 1) n = nameSize - 1;
    std::memcpy(nameBuffer, h->name, n);
    nameBuffer[n] = '\0';
  }
  return RTK_OK;
}

RtkStatus RtkGetNextIdent(RtkIdent ident, RtkIdent* next) {
  // Ident 0 skips this check because it starts a walk; any other ident must still be active.
  if (ident != 0 && !doaIsActive(g_pool, ident)) return RTK_E_NAME_UNKNOWN;
  RtkIdent found = g_pool ? doaGetNextHandle(g_pool, ident) : 0;
  if (next) *next = found;
  return RTK_OK;
}

RtkStatus RtkBeginCreate(uint32_t type, const char* name, RtkIdent* ident, void** record) {
  // Held across check, allocation and naming. RtkAllocObject and RtkSetObjectName take the same
  // lock again, so it must be recursive.
  HostMutexGuard guard(creationLock());
  // Objects still being created count as well, so a name is reserved before publication. Null and
  // empty names skip the check, so many unnamed objects can coexist.
  if (name && name[0] != '\0' && findName(name, true) != 0) return RTK_E_NAME_IN_USE;
  void* rec = nullptr;
  RtkIdent id = RtkAllocObject(type, &rec);
  if (id == 0) return RTK_E_NO_RESOURCE;
  RtkSetObjectName(rec, name);
  if (ident) *ident = id;
  if (record) *record = rec;
  // The object is not active yet: the caller must finish with RtkPublishObject, or with
  // RtkFreeObject if its own setup fails.
  return RTK_OK;
}

}  // extern "C"
