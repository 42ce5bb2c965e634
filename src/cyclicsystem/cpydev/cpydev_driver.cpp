// Instances and open contexts of the cyclic copy device.
#include <cstring>

#include "cyclicsystem/cpydev/cpydev_int.h"
#include "dd_io/dm_param.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"

namespace {

// Must be filled before a device is initialised, because init needs "alloc" to get its image
// consumer.
CpydevConsumerOps consumerOps{};
RtkIdent globalMutex = 0;

// The zeros are a valid starting state that other code relies on: inactive, not connected, no
// target handle and no ring.
template <typename T>
T* allocZeroed() {
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(T), 0, &memory) != 0 || memory == nullptr) return nullptr;
  std::memset(memory, 0, sizeof(T));
  return static_cast<T*>(memory);
}

// Also used for an instance that is only partly built, so each part is released only if it was
// made.
void releaseInstance(CpydevInstance* instance) {
  if (instance->client != nullptr) siosDeleteClient(instance->client);
  if (instance->consumer != nullptr && consumerOps.release != nullptr) consumerOps.release(instance->consumer);
  if (instance->lock != 0) RtkDeleteCriticalSection(instance->lock);
  RtkFreeMemory(instance);
}

DmStatus init(const char* parameters, DmContext* context) {
  if (context == nullptr) return CPYDEV_E_INIT;
  CpydevInstance* instance = allocZeroed<CpydevInstance>();
  if (instance == nullptr) return CPYDEV_E_INIT;
  ParseStrParameter(parameters, "NAME", instance->name, sizeof(instance->name));
  // All lists are made ready before the first step that can fail and before the instance is handed
  // out.
  cpydevListInit(&instance->inactive);
  for (uint32_t kind = 0; kind < CPYDEV_KIND_COUNT; ++kind) {
    cpydevListInit(&instance->inputs[kind]);
    cpydevListInit(&instance->outputs[kind]);
  }
  cpydevListInit(&instance->afterInput);
  cpydevListInit(&instance->afterOutput);
  cpydevListInit(&instance->beforeInput);
  cpydevListInit(&instance->ringConsumers);
  // The steps run left to right and stop at the first failure, leaving later fields null. If
  // "alloc" fails, for example, the client is still null and releaseInstance removes just the lock
  // and the memory.
  if (RtkCreateCriticalSection(nullptr, &instance->lock) != 0 || consumerOps.alloc == nullptr ||
      (instance->consumer = consumerOps.alloc(instance->name)) == nullptr ||
      siosCreateClient(&instance->client) != 0) {
    releaseInstance(instance);
    return CPYDEV_E_INIT;
  }
  *context = reinterpret_cast<DmContext>(instance);
  return 0;
}

// Works on a fully built instance, so the parts are not tested one by one. A failure to delete the
// lock does not stop the memory from being freed; both results are merged into one status.
DmStatus deinit(DmContext context) {
  auto* instance = reinterpret_cast<CpydevInstance*>(context);
  if (instance == nullptr) return CPYDEV_E_DEINIT;
  siosDeleteClient(instance->client);
  if (consumerOps.release != nullptr) consumerOps.release(instance->consumer);
  bool failed = RtkDeleteCriticalSection(instance->lock) != 0;
  failed |= RtkFreeMemory(instance) != 0;
  return failed ? CPYDEV_E_DEINIT : 0;
}

// VL is the size of one element, VN the number of elements, PA the address of the PV and PD the
// address of a ring.
struct PointItems {
  char cd[128] = "";
  char vt[16] = "";
  char at[3] = "";
  uint32_t vl;
  uint32_t vn;
  uint32_t pa;
  uint32_t pd;
};

// Reads every item before checking any, because openPoint looks at AT and PD even when the check
// fails. When several items are bad, the order of the tests decides which status is answered.
DmStatus readItems(const char* text, PointItems* items) {
  ParseStrParameter(text, "CD", items->cd, sizeof(items->cd));
  ParseStrParameter(text, "VT", items->vt, sizeof(items->vt));
  ParseStrParameter(text, "AT", items->at, sizeof(items->at));
  items->vl = ParseNumParameter(text, "VL", 0xFFFFFFFFu);
  items->vn = ParseNumParameter(text, "VN", 1);
  items->pa = ParseNumParameter(text, "PA", 0);
  items->pd = ParseNumParameter(text, "PD", 0);
  if (items->cd[0] != '\0') return CPYDEV_E_OPEN;
  if (items->pa == 0) return CPYDEV_E_PA;
  if (items->vl == 0) return CPYDEV_E_VL;
  if (items->vn == 0) return CPYDEV_E_VN;
  // A total length past 32 bits would make every block copy run wild.
  if (static_cast<uint64_t>(items->vl) * items->vn > 0xFFFFFFFFu) return CPYDEV_E_VL;
  return 0;
}

// The list is found from the point's present state, so call this before changing anything that
// selects it. The count changes under the same lock as the list.
void unregister(CpydevPoint* point) {
  CpydevInstance* instance = point->instance;
  RtkEnterCriticalSection(instance->lock);
  cpydevListRemove(cpydevPointList(point), &point->header.link);
  instance->pointCount--;
  RtkLeaveCriticalSection(instance->lock);
}

DmStatus openPoint(CpydevInstance* instance, const char* text, DmContext* openContext) {
  PointItems items;
  DmStatus check = readItems(text, &items);
  // Only the second character of AT counts, so "cc" gives 'c', a ring consumer.
  char access = items.at[1];
  // Tested before the result of readItems, so a missing ring answers CPYDEV_NO_RING even when
  // other items are bad as well.
  if (access == 'c' && items.pd == 0) return CPYDEV_NO_RING;
  if (check != 0) return check;
  CpydevPoint* point = allocZeroed<CpydevPoint>();
  if (point == nullptr) return CPYDEV_E_OPEN;
  point->instance = instance;
  point->pv = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(items.pa));
  point->access = access;
  point->iecType = cpydevTypeFromName(items.vt);
  point->count = items.vn;
  // Cannot overflow: readItems has refused products beyond 32 bits.
  point->totalLength = items.vl * items.vn;
  point->length = point->totalLength;
  // A ring consumer gets its source right here and needs no connect record. The magic is set
  // before the point is put on a list, since the look-up of the list depends on the point's
  // fields.
  if (access == 'c') {
    point->header.magic = CPYDEV_MAGIC_RING_CONSUMER;
    point->source = items.pd;
  } else {
    point->header.magic = CPYDEV_MAGIC_POINT;
  }
  RtkEnterCriticalSection(instance->lock);
  cpydevListAppend(cpydevPointList(point), &point->header.link);
  instance->pointCount++;
  RtkLeaveCriticalSection(instance->lock);
  // Called with the lock released, as the copy functions of a running class take the same lock.
  if (cpydevStartClass(instance->name) != 0) {
    // The device manager keeps no handle for a failed open, so a point
    // left registered here could never be closed again.
    unregister(point);
    RtkFreeMemory(point);
    return CPYDEV_E_OPEN;
  }
  *openContext = reinterpret_cast<DmContext>(point);
  return 0;
}

DmStatus open(DmContext context, const void* argument, DmContext* openContext) {
  auto* instance = reinterpret_cast<CpydevInstance*>(context);
  if (instance == nullptr || openContext == nullptr) return CPYDEV_E_OPEN;
  const char* text = static_cast<const char*>(argument);
  // Null or empty text opens the master, which is not entered in pointCount and so does not count
  // as work by itself.
  if (text != nullptr && text[0] != '\0') return openPoint(instance, text, openContext);
  CpydevMaster* master = allocZeroed<CpydevMaster>();
  if (master == nullptr) return CPYDEV_E_OPEN;
  master->header.magic = CPYDEV_MAGIC_MASTER;
  master->instance = instance;
  *openContext = reinterpret_cast<DmContext>(master);
  return 0;
}

// Both kinds of context begin with the same header, so the magic can be read before the type is
// known. It decides whether there are lists and a ring to clean up; an unknown magic is refused
// with nothing freed.
DmStatus close(DmContext openContext) {
  auto* header = reinterpret_cast<CpydevOpenHeader*>(openContext);
  if (header == nullptr) return CPYDEV_E_CLOSE;
  if (header->magic == CPYDEV_MAGIC_MASTER) {
    header->magic = CPYDEV_MAGIC_CLOSED;
    RtkFreeMemory(header);
    return 0;
  }
  if (header->magic != CPYDEV_MAGIC_POINT && header->magic != CPYDEV_MAGIC_RING_CONSUMER) return CPYDEV_E_CLOSE;
  auto* point = reinterpret_cast<CpydevPoint*>(header);
  // Off the lists first: an output copy may still be feeding the ring.
  unregister(point);
  // Closes the consumer on the other class and frees the ring, which needs the point to be off the
  // output lists.
  cpydevDropTarget(point);
  header->magic = CPYDEV_MAGIC_CLOSED;
  RtkFreeMemory(point);
  return 0;
}

constexpr DmDriverFunctions kFunctions = {init, deinit, nullptr, open, close, nullptr, nullptr, cpydevIoctl};
}  // namespace

const CpydevConsumerOps* cpydevConsumerOps(void) { return &consumerOps; }

RtkIdent cpydevGlobalMutex(void) { return globalMutex; }

extern "C" {

// Because the table is copied, the caller's own may go away, and the pointer from
// cpydevConsumerOps stays valid across changes.
void DdxxTccSetConsumerOps(const CpydevConsumerOps* ops) { consumerOps = ops != nullptr ? *ops : CpydevConsumerOps{}; }

const DmDriverFunctions* DdxxTccDriverFunctions(void) { return &kFunctions; }

DmStatus DdxxTccModuleInstall(int32_t phase) {
  if (phase != -5 && phase != 0x8000) return 0;
  // The mutex is made before the driver is installed, as consistent copies depend on it. A second
  // install phase finds it present and keeps it, but installs the driver again.
  if (globalMutex == 0) {
    RtkStatus status = RtkCreateCriticalSection(CPYDEV_MUTEX_NAME, &globalMutex);
    if (status != 0) return status;
  }
  return DmInstallDDriver(CPYDEV_DRIVER_NAME, DM_TYPE_IO, &kFunctions, nullptr);
}
}
