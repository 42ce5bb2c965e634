// The per-cycle functions of the copy device: snapshot, input copy,
// output copy and the question whether there is anything to copy. Points
// are sorted by kind when activated, so each loop does only its own copy.
#include <cstring>

#include "cyclicsystem/cpydev/cpydev_int.h"
#include "cyclicsystem/sios.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kTypeBool = 1;

CpydevInstance* instanceOf(void* instance) { return static_cast<CpydevInstance*>(instance); }

// The list link sits at the start of the point, which is what allows the cast. The next node is
// read after the visit, so a visit must not unlink or free its point.
template <typename Visit>
void forEach(CpydevList* list, Visit visit) {
  for (kolistNode* node = kolistNext(kolistHeadAsNode(&list->head)); node != nullptr; node = kolistNext(node))
    visit(reinterpret_cast<CpydevPoint*>(node));
}

// Hooks run with the instance lock held, in list order, and get the same consumer the input copies
// read from.
void callInputHooks(CpydevList* list, uintptr_t* consumer) {
  for (kolistNode* node = kolistNext(kolistHeadAsNode(&list->head)); node != nullptr; node = kolistNext(node)) {
    auto* record = reinterpret_cast<CpydevFunctionRecord*>(node);
    reinterpret_cast<CpydevInputHook>(record->function)(record->argument, consumer);
  }
}

void callOutputHooks(CpydevList* list) {
  for (kolistNode* node = kolistNext(kolistHeadAsNode(&list->head)); node != nullptr; node = kolistNext(node)) {
    auto* record = reinterpret_cast<CpydevFunctionRecord*>(node);
    reinterpret_cast<CpydevOutputHook>(record->function)(record->argument);
  }
}

// Bits count from the lowest bit of the first byte: bit 11 is bit 3 of byte 1.
uint8_t readBit(const uint8_t* bits, uint32_t bit) { return (bits[bit / 8] >> (bit % 8)) & 1u; }

void writeBit(uint8_t* bits, uint32_t bit, bool set) {
  uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  if (set) {
    bits[bit / 8] |= mask;
  } else {
    bits[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

bool isBit(const CpydevPoint* point) { return point->iecType == kTypeBool && point->ioType == CPYDEV_IO_BIT; }

// The consumer is an array of channel addresses: "source" picks the channel and "offset" the byte
// inside it.
const uint8_t* channelData(uintptr_t* consumer, const CpydevPoint* point) {
  return reinterpret_cast<const uint8_t*>(consumer[point->source]) + point->offset;
}

// For direct outputs "offset" is a whole address, not a distance from a base.
uint8_t* destination(const CpydevPoint* point) { return reinterpret_cast<uint8_t*>(point->offset); }

// Consistent block copies hold the lock of all devices, handing it back
// between points whenever the scheduler's state moved on, so a long list
// cannot hold up the other classes across a state change.
template <typename Copy>
void copyConsistent(CpydevList* list, Copy copy) {
  // With no consistent points the lock shared by all devices is not touched at all.
  if (list->count == 0) return;
  RtkIdent mutex = cpydevGlobalMutex();
  RtkEnterCriticalSection(mutex);
  uint32_t state = siosGetState();
  forEach(list, [&](CpydevPoint* point) {
    // The lock is given up only between two points, never inside one, so each block is still
    // copied whole. The state is read again after re-entering, because it may have moved on
    // further during the wait.
    if (siosGetState() != state) {
      RtkLeaveCriticalSection(mutex);
      RtkEnterCriticalSection(mutex);
      state = siosGetState();
    }
    copy(point);
  });
  RtkLeaveCriticalSection(mutex);
}

// The newest entry of a latest-value ring, read again when the writer
// recycled it meanwhile.
void takeNewest(const CpydevPoint* point, koring* ring, uintptr_t offset, uint8_t* pv) {
  // The copy is made without a lock and checked afterwards. If the entry was recycled while it was
  // being read, the PV may hold mixed data for a moment, and the next round overwrites it with a
  // newer entry.
  for (;;) {
    uint32_t index = koringLastIndex(ring, nullptr);
    void* entry = koringGet(ring, index);
    // An empty ring leaves the PV at its last value.
    if (entry == KORING_EMPTY || entry == nullptr) return;
    const uint8_t* data = static_cast<const uint8_t*>(entry) + offset;
    if (isBit(point)) {
      pv[0] = static_cast<uint8_t>(readBit(data, point->length) ^ (point->invert ? 1u : 0u));
    } else {
      std::memcpy(pv, data, point->totalLength);
    }
    if (koringIsValid(ring, index)) return;
  }
}

void putSlot(const CpydevPoint* point) {
  auto* ring = reinterpret_cast<koring*>(point->source);
  // The slot is filled completely before koringPut hands it over, so a reader is not offered a
  // half-written entry.
  void* slot = koringPeekHead(ring, nullptr);
  if (slot == KORING_EMPTY || slot == nullptr) return;
  uint8_t* data = static_cast<uint8_t*>(slot) + point->offset;
  if (isBit(point)) {
    // The inequality acts as an exclusive or: a PV of 1 with invert set clears the bit, a PV of 0
    // sets it. Any non-zero PV counts as 1.
    writeBit(data, point->length, (point->pv[0] != 0) != (point->invert != 0));
  } else {
    std::memcpy(data, point->pv, point->totalLength);
  }
  koringPut(ring, slot);
}

}  // namespace

// Answers -1 when no "act" function is installed; otherwise the result is that function's own.
// Unlike the copies it does not take the instance lock.
int32_t cpydevSnapshot(void* context) {
  const CpydevConsumerOps* ops = cpydevConsumerOps();
  return ops->act != nullptr ? ops->act(instanceOf(context)->consumer) : -1;
}

// One pass under the instance lock: hooks before the copy, the copies kind by kind, then hooks
// that already see the new PVs. Activating or closing a point waits until the pass is over.
int32_t cpydevInputCopy(void* context) {
  CpydevInstance* instance = instanceOf(context);
  uintptr_t* consumer = instance->consumer;
  RtkEnterCriticalSection(instance->lock);
  callInputHooks(&instance->beforeInput, consumer);
  forEach(&instance->inputs[CPYDEV_KIND_BIT],
          [&](CpydevPoint* p) { p->pv[0] = readBit(channelData(consumer, p), p->length); });
  forEach(&instance->inputs[CPYDEV_KIND_BIT_INVERTED],
          [&](CpydevPoint* p) { p->pv[0] = readBit(channelData(consumer, p), p->length) ^ 1u; });
  forEach(&instance->inputs[CPYDEV_KIND_BYTE], [&](CpydevPoint* p) { std::memcpy(p->pv, channelData(consumer, p), 1); });
  forEach(&instance->inputs[CPYDEV_KIND_WORD], [&](CpydevPoint* p) { std::memcpy(p->pv, channelData(consumer, p), 2); });
  forEach(&instance->inputs[CPYDEV_KIND_DWORD], [&](CpydevPoint* p) { std::memcpy(p->pv, channelData(consumer, p), 4); });
  // The lock of all devices is taken here inside the instance lock; code that needs both must keep
  // this order or two tasks can block each other.
  copyConsistent(&instance->inputs[CPYDEV_KIND_CONSISTENT],
                 [&](CpydevPoint* p) { std::memcpy(p->pv, channelData(consumer, p), p->totalLength); });
  forEach(&instance->inputs[CPYDEV_KIND_BLOCK],
          [&](CpydevPoint* p) { std::memcpy(p->pv, channelData(consumer, p), p->totalLength); });
  // Buffered inputs ignore the image consumer: their "source" is the address of a ring.
  forEach(&instance->inputs[CPYDEV_KIND_BUFFERED],
          [&](CpydevPoint* p) { takeNewest(p, reinterpret_cast<koring*>(p->source), p->offset, p->pv); });
  callInputHooks(&instance->afterInput, consumer);
  RtkLeaveCriticalSection(instance->lock);
  return 0;
}

int32_t cpydevOutputCopy(void* context) {
  CpydevInstance* instance = instanceOf(context);
  RtkEnterCriticalSection(instance->lock);
  forEach(&instance->outputs[CPYDEV_KIND_BIT], [](CpydevPoint* p) { writeBit(destination(p), p->length, p->pv[0] != 0); });
  // The inverted bit is set exactly when the PV is zero.
  forEach(&instance->outputs[CPYDEV_KIND_BIT_INVERTED],
          [](CpydevPoint* p) { writeBit(destination(p), p->length, p->pv[0] == 0); });
  forEach(&instance->outputs[CPYDEV_KIND_BYTE], [](CpydevPoint* p) { std::memcpy(destination(p), p->pv, 1); });
  forEach(&instance->outputs[CPYDEV_KIND_WORD], [](CpydevPoint* p) { std::memcpy(destination(p), p->pv, 2); });
  forEach(&instance->outputs[CPYDEV_KIND_DWORD], [](CpydevPoint* p) { std::memcpy(destination(p), p->pv, 4); });
  copyConsistent(&instance->outputs[CPYDEV_KIND_CONSISTENT],
                 [](CpydevPoint* p) { std::memcpy(destination(p), p->pv, p->totalLength); });
  forEach(&instance->outputs[CPYDEV_KIND_BLOCK], [](CpydevPoint* p) { std::memcpy(destination(p), p->pv, p->totalLength); });
  forEach(&instance->outputs[CPYDEV_KIND_BUFFERED], [](CpydevPoint* p) { putSlot(p); });
  // Values from other classes arrive after this class's own outputs have gone out, so they cannot
  // alter the outputs of this pass. openPoint leaves the I/O type of these points at 0, which
  // makes takeNewest copy the whole block.
  forEach(&instance->ringConsumers,
          [](CpydevPoint* p) { takeNewest(p, reinterpret_cast<koring*>(p->source), 0, p->pv); });
  callOutputHooks(&instance->afterOutput);
  RtkLeaveCriticalSection(instance->lock);
  return 0;
}

// Counts open points whether active or not, ring consumers included, so a class with only inactive
// points still reports work. Reads the counters without the lock.
int32_t cpydevHasWork(void* context) {
  CpydevInstance* instance = instanceOf(context);
  return instance->pointCount != 0 || instance->afterInput.count != 0 || instance->afterOutput.count != 0 ||
                 instance->beforeInput.count != 0
             ? 1
             : 0;
}
