#include "kernel/base/koring.h"

#include <atomic>
#include <cstdlib>

namespace {

// Records are shared between the writer and readers that may still be
// copying a record the writer refills; word-wise relaxed atomics make that
// overlap defined (the reader throws such a copy away) at the price of no
// vector moves.
typedef uint32_t __attribute__((__may_alias__)) SharedWord;

void copyShared(void* target, const void* source, uint32_t length) {
  auto* d = static_cast<uint8_t*>(target);
  auto* s = static_cast<const uint8_t*>(source);
  uint32_t i = 0;
  if (((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(s)) & 3) == 0) {
    for (; i + 4 <= length; i += 4)
      __atomic_store_n(reinterpret_cast<SharedWord*>(d + i),
                       __atomic_load_n(reinterpret_cast<const SharedWord*>(s + i), __ATOMIC_RELAXED),
                       __ATOMIC_RELAXED);
  }
  for (; i < length; ++i) __atomic_store_n(d + i, __atomic_load_n(s + i, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}

uint32_t slotCount(uint32_t n) {
  uint32_t slots = 1;
  while (slots < n && slots < 0x40000000u) slots *= 2;
  return slots;
}

uint32_t loadHead(const koring* ring, std::memory_order order) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(ring->head)).load(order);
}

void* loadSlot(const koring* ring, uint32_t index) {
  return std::atomic_ref<void*>(ring->slots[index & ring->mask]).load(std::memory_order_relaxed);
}

bool validAt(uint32_t head, uint32_t mask, uint32_t index) {
  return static_cast<int32_t>(head - index - 1) < static_cast<int32_t>(mask);
}

constexpr uint32_t kPoolHeaderAlign = 8;

}  // namespace

extern "C" {

uint32_t koringSizeFor(uint32_t n) { return sizeof(koring) + sizeof(void*) * slotCount(n); }

koring* koringInit(void* memory, uint32_t n) {
  if (!memory) return nullptr;
  auto* ring = static_cast<koring*>(memory);
  ring->head = 0;
  ring->reserved = 0;
  ring->mask = slotCount(n) - 1;
  ring->slots = reinterpret_cast<void**>(ring + 1);
  for (uint32_t i = 0; i <= ring->mask; ++i) ring->slots[i] = KORING_EMPTY;
  return ring;
}

void koringClear(koring* ring) {
  if (!ring || !ring->slots) return;
  for (uint32_t i = 0; i <= ring->mask; ++i) ring->slots[i] = KORING_EMPTY;
  ring->slots = nullptr;
}

void koringPut(koring* ring, void* record) {
  if (!ring || !ring->slots) return;
  uint32_t head = ring->head;  // only the writer changes it
  std::atomic_ref<void*>(ring->slots[head & ring->mask]).store(record, std::memory_order_relaxed);
  std::atomic_ref<uint32_t>(ring->head).store(head + 1, std::memory_order_release);
  // The new head must be visible before the writer starts refilling the
  // next oldest record, or a reader could copy that record half-refilled
  // and still find the old head: the fence orders every later record
  // store after the head store (and drains it to memory on this host).
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void* koringGet(const koring* ring, uint32_t index) {
  return ring && ring->slots ? loadSlot(ring, index) : KORING_EMPTY;
}

void* koringPeekHead(const koring* ring, void** out) {
  void* record = ring && ring->slots ? loadSlot(ring, loadHead(ring, std::memory_order_acquire)) : KORING_EMPTY;
  if (out) *out = record;
  return record;
}

uint32_t koringLastIndex(const koring* ring, uint32_t* out) {
  uint32_t index = ring ? loadHead(ring, std::memory_order_acquire) - 1 : 0;
  if (out) *out = index;
  return index;
}

int koringIsValid(const koring* ring, uint32_t index) {
  return ring && validAt(loadHead(ring, std::memory_order_acquire), ring->mask, index) ? 1 : 0;
}

koring* koringCreatePool(uint32_t elementSize, uint32_t count) {
  if (elementSize == 0) return nullptr;
  // Every slot gets a record of its own: a slot left empty would be the
  // writer's next target once the ring wraps, and one slot alone can
  // never be valid for a reader.
  const uint32_t slots = slotCount(count < 2 ? 2 : count);
  const uint64_t header = (uint64_t{koringSizeFor(slots)} + kPoolHeaderAlign - 1) / kPoolHeaderAlign * kPoolHeaderAlign;
  const uint64_t total = header + uint64_t{elementSize} * slots;
  if (total > SIZE_MAX) return nullptr;
  auto* memory = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  if (!memory) return nullptr;
  koring* ring = koringInit(memory, slots);
  for (uint32_t i = 0; i < slots; ++i) koringPut(ring, memory + header + uint64_t{elementSize} * i);
  return ring;
}

void koringPutCopy(const void* data, koring* ring, uint32_t length) {
  if (!ring || !ring->slots) return;
  void* oldest = ring->slots[ring->head & ring->mask];
  if (oldest == KORING_EMPTY) return;
  copyShared(oldest, data, length);
  koringPut(ring, oldest);
}

int koringTakeCopy(void* target, koring* ring, uint32_t length) {
  if (!ring || !ring->slots || ring->mask == 0) return -1;
  for (;;) {
    const uint32_t index = loadHead(ring, std::memory_order_acquire) - 1;
    void* newest = loadSlot(ring, index);
    if (newest == KORING_EMPTY) return -1;
    copyShared(target, newest, length);
    // The copy's loads must be done before the head is looked at again;
    // pairs with the writer's fence after each put.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (validAt(loadHead(ring, std::memory_order_relaxed), ring->mask, index)) return 0;
  }
}

}  // extern "C"
