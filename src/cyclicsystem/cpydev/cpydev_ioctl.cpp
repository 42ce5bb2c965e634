// Controls of the cyclic copy device: connection of data points, the
// per-cycle functions and the function lists of the master.
#include <cstdio>
#include <cstring>

#include "cyclicsystem/cpydev/cpydev_int.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"

namespace {

// Dispatches the control codes of the copy device to their handlers. Each handler first decides
// from the magic in the context's header whether it was given a point or a master: connecting,
// activating and deactivating need a point, while querying the cycle functions and changing the
// function lists need a master. The lists belong to the CpydevInstance behind the master and
// change only under its lock. An added function is answered with a key, which the matching remove
// code takes back.
CpydevPoint* asPoint(DmContext context) {
  auto* header = reinterpret_cast<CpydevOpenHeader*>(context);
  return header != nullptr && header->magic == CPYDEV_MAGIC_POINT ? reinterpret_cast<CpydevPoint*>(header) : nullptr;
}

// The cast relies on the header being the first member of CpydevMaster. Null, a point or any other
// magic gives null.
CpydevMaster* asMaster(DmContext context) {
  auto* header = reinterpret_cast<CpydevOpenHeader*>(context);
  return header != nullptr && header->magic == CPYDEV_MAGIC_MASTER ? reinterpret_cast<CpydevMaster*>(header)
                                                                    : nullptr;
}

void printStatistics() {
  static const char kDashes[] = "--------------------------------------------------------";
  std::printf("\n%s\nDD-XX-IO-TCC Statistics\n%s\n\n", kDashes, kDashes);
}

DmStatus getFunction(DmContext context, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                     uint32_t* count) {
  CpydevMaster* master = asMaster(context);
  // A point gets its own status here, so the caller can tell it from a null or unknown context.
  if (master == nullptr) return asPoint(context) != nullptr ? CPYDEV_E_BUFFERED : CPYDEV_E_CONTEXT;
  if (out == nullptr || outLength < sizeof(CpydevFunction)) return CPYDEV_E_SELECTOR;
  // Without input, or with fewer than four bytes, the selector stays 0; the lookup below counts
  // from 1.
  uint32_t selector = 0;
  if (in != nullptr && inLength >= sizeof(selector)) std::memcpy(&selector, in, sizeof(selector));
  // The order must follow the CPYDEV_FN_ numbers, because the table is indexed with selector - 1:
  // selector 2 picks index 1, cpydevInputCopy.
  static const CpydevCycleFn kFunctions[] = {cpydevSnapshot, cpydevInputCopy, cpydevOutputCopy, cpydevHasWork};
  CpydevFunction answer{};
  DmStatus status = CPYDEV_E_SELECTOR;
  if (selector >= CPYDEV_FN_SNAPSHOT && selector <= CPYDEV_FN_HAS_WORK) {
    answer = {reinterpret_cast<uintptr_t>(kFunctions[selector - 1]), reinterpret_cast<uintptr_t>(master->instance)};
    status = 0;
  }
  // An unknown selector still fills the output, with a zero function and argument, and sets the
  // count; only the status tells the caller that there is no function.
  std::memcpy(out, &answer, sizeof(answer));
  if (count != nullptr) *count = sizeof(answer);
  return status;
}

// An add code and its remove code must map to the same list, or a key could not be found again.
// The default stands for both before-input codes, so callers pass only the six list codes, as
// cpydevIoctl does.
CpydevList* functionList(CpydevInstance* instance, uint32_t code) {
  switch (code) {
    case CPYDEV_IOCTL_ADD_AFTER_INPUT:
    case CPYDEV_IOCTL_REMOVE_AFTER_INPUT: return &instance->afterInput;
    case CPYDEV_IOCTL_ADD_AFTER_OUTPUT:
    case CPYDEV_IOCTL_REMOVE_AFTER_OUTPUT: return &instance->afterOutput;
    default: return &instance->beforeInput;
  }
}

DmStatus addFunction(DmContext context, uint32_t code, const void* in, uint32_t inLength, void* out,
                     uint32_t outLength, uint32_t* count) {
  CpydevMaster* master = asMaster(context);
  if (master == nullptr || in == nullptr || inLength < sizeof(CpydevFunction) || out == nullptr ||
      outLength < sizeof(uintptr_t))
    return CPYDEV_E_CONTEXT;
  CpydevFunction pair;
  std::memcpy(&pair, in, sizeof(pair));
  void* memory = nullptr;
  // All arguments are checked before this point, so a refused call leaves no memory behind, and
  // allocating ahead of the lock keeps the locked part down to the linking.
  if (RtkAllocateMemory(sizeof(CpydevFunctionRecord), 0, &memory) != 0 || memory == nullptr) return CPYDEV_E_CONTEXT;
  auto* record = static_cast<CpydevFunctionRecord*>(memory);
  record->function = pair.function;
  record->argument = pair.argument;
  CpydevInstance* instance = master->instance;
  RtkEnterCriticalSection(instance->lock);
  cpydevListAppend(functionList(instance, code), &record->link);
  RtkLeaveCriticalSection(instance->lock);
  // The key is the record's address. It is also the address of its list node, since link is the
  // first member, and removeFunction depends on that.
  uintptr_t key = reinterpret_cast<uintptr_t>(record);
  std::memcpy(out, &key, sizeof(key));
  if (count != nullptr) *count = sizeof(key);
  return 0;
}

DmStatus removeFunction(DmContext context, uint32_t code, const void* in, uint32_t inLength) {
  CpydevMaster* master = asMaster(context);
  if (master == nullptr || in == nullptr || inLength < sizeof(uintptr_t)) return CPYDEV_E_CONTEXT;
  uintptr_t key = 0;
  std::memcpy(&key, in, sizeof(key));
  if (key == 0) return CPYDEV_E_CONTEXT;
  auto* node = reinterpret_cast<kolistNode*>(key);
  CpydevInstance* instance = master->instance;
  // A key that was added under another code is not in this list and is therefore refused below.
  CpydevList* list = functionList(instance, code);
  RtkEnterCriticalSection(instance->lock);
  // The key comes from another module: only a record of this list is
  // unlinked, anything else is refused rather than followed.
  bool found = cpydevListContains(list, node);
  if (found) cpydevListRemove(list, node);
  RtkLeaveCriticalSection(instance->lock);
  if (!found) return CPYDEV_E_CONTEXT;
  // Freed only after unlinking, so a list walk under the lock can no longer reach it. The node's
  // address is the one the allocation returned.
  RtkFreeMemory(node);
  return 0;
}

DmStatus connect(DmContext context, uint32_t code, const void* in, uint32_t inLength) {
  CpydevPoint* point = asPoint(context);
  if (point == nullptr) return CPYDEV_E_CONTEXT;
  CpydevConnectRecord record{};
  if (code == CPYDEV_IOCTL_CONNECT_COPY) {
    // This code accepts a missing, short or long record: bytes not supplied stay zero from the
    // initialisation, and bytes beyond the record are ignored.
    if (in != nullptr) std::memcpy(&record, in, inLength < sizeof(record) ? inLength : sizeof(record));
  } else {
    // A short record would be read past its end.
    if (in == nullptr || inLength < sizeof(record)) return CPYDEV_E_MISMATCH;
    std::memcpy(&record, in, sizeof(record));
  }
  return cpydevConnect(point, &record);
}

}  // namespace

// Buffers are passed on unchecked, since each handler knows what size it needs. The statistics
// code ignores the context altogether.
DmStatus cpydevIoctl(DmContext context, uint32_t code, const void* in, uint32_t inLength, void* out,
                     uint32_t outLength, uint32_t* count) {
  switch (code) {
    case CPYDEV_IOCTL_STATISTICS: printStatistics(); return 0;
    case CPYDEV_IOCTL_CONNECT_COPY:
    case CPYDEV_IOCTL_CONNECT: return connect(context, code, in, inLength);
    case CPYDEV_IOCTL_ACTIVATE: {
      CpydevPoint* point = asPoint(context);
      return point != nullptr ? cpydevActivate(point) : DmStatus{CPYDEV_E_CONTEXT};
    }
    case CPYDEV_IOCTL_DEACTIVATE: {
      CpydevPoint* point = asPoint(context);
      return point != nullptr ? cpydevDeactivate(point) : DmStatus{CPYDEV_E_CONTEXT};
    }
    case CPYDEV_IOCTL_GET_FUNCTION: return getFunction(context, in, inLength, out, outLength, count);
    case CPYDEV_IOCTL_ADD_AFTER_INPUT:
    case CPYDEV_IOCTL_ADD_AFTER_OUTPUT:
    case CPYDEV_IOCTL_ADD_BEFORE_INPUT: return addFunction(context, code, in, inLength, out, outLength, count);
    case CPYDEV_IOCTL_REMOVE_AFTER_INPUT:
    case CPYDEV_IOCTL_REMOVE_AFTER_OUTPUT:
    case CPYDEV_IOCTL_REMOVE_BEFORE_INPUT: return removeFunction(context, code, in, inLength);
    default: return CPYDEV_E_CODE;
  }
}
