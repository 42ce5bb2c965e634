#include "kernel/base/doa.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/rtk_lock.h"

// Pool record (32-bit host), allocated zeroed in one piece:
//   offset size meaning
//   0      4    total: usable elements over all blocks
//   4      4    stride: element size + 4 (state word), rounded up to 4
//   8      4    blocks in use, 1 to 32
//   12     4    current block: where the next allocation search starts
//   16     512  32 block descriptors of 16 bytes:
//                 0 slot count (usable + 1), 4 stride, 8 last index handed
//                 out, 12 base of the element array (null: no block)
// Element: offset 0 state word, offset 4 the caller's data.
//
// Fields that lookups read while another task allocates are atomics: a
// lookup sees a block's base only after its slot count and stride, and a
// record's state only after the owner's writes before the state change.

namespace {

constexpr uint32_t kBlockCount = 32;
constexpr uint32_t kIndexMask = 0x00FFFFFFu;
constexpr uint32_t kBlockShift = 24;
constexpr uint32_t kBlockMask = 0x1Fu;
// An element index has 24 bits, so no block may hold more slots.
constexpr uint32_t kMaxSlots = kIndexMask;

struct Block {
  std::atomic<uint32_t> slots;
  std::atomic<uint32_t> stride;
  std::atomic<uint32_t> lastIndex;
  std::atomic<char*> base;
};

}  // namespace

struct doaPool {
  std::atomic<uint32_t> total;
  uint32_t stride;
  std::atomic<uint32_t> blocksInUse;
  std::atomic<uint32_t> current;
  Block blocks[kBlockCount];
};

static_assert(sizeof(Block) == 12 + sizeof(char*), "block descriptor layout");
static_assert(offsetof(doaPool, blocks) == 16, "pool header layout");
static_assert(sizeof(doaPool) == 16 + kBlockCount * sizeof(Block), "pool layout");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "state words are plain words");

namespace {

std::atomic_ref<uint32_t> stateOf(char* element) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(element));
}

// Every handle resolves to some element: an unknown block or an index past
// its block lands on a reserved slot 0, whose state stays 0 for good, so a
// forged handle fails every checked operation without reading outside.
char* elementOf(doaPool* pool, doaHandle handle) {
  uint32_t b = (handle >> kBlockShift) & kBlockMask;
  uint32_t i = handle & kIndexMask;
  Block& blk = pool->blocks[b];
  char* base = blk.base.load(std::memory_order_acquire);
  if (!base) return pool->blocks[0].base.load(std::memory_order_acquire);
  if (i >= blk.slots.load(std::memory_order_relaxed)) return base;
  return base + static_cast<size_t>(i) * pool->stride;
}

bool transition(doaPool* pool, doaHandle handle, uint32_t from1, uint32_t from2, uint32_t to) {
  auto state = stateOf(elementOf(pool, handle));
  uint32_t s = state.load(std::memory_order_acquire);
  while (s == from1 || s == from2)
    if (state.compare_exchange_weak(s, to, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
  return false;
}

// Claims one free slot of block b, round robin after its last index.
uint32_t claimInBlock(doaPool* pool, uint32_t b) {
  Block& blk = pool->blocks[b];
  char* base = blk.base.load(std::memory_order_acquire);
  if (!base) return 0;
  uint32_t slots = blk.slots.load(std::memory_order_relaxed);
  uint32_t usable = slots - 1;
  uint32_t start = blk.lastIndex.load(std::memory_order_relaxed);
  for (uint32_t n = 0; n < usable; ++n) {
    uint32_t i = (start + n) % usable + 1;
    RtkInterruptGuard lock;
    auto state = stateOf(base + static_cast<size_t>(i) * pool->stride);
    uint32_t s = state.load(std::memory_order_relaxed);
    if (s == DOA_FREE || s == DOA_FREED) {
      state.store(DOA_ALLOCATED, std::memory_order_release);
      blk.lastIndex.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return 0;
}

char* allocSlots(uint32_t slots, uint32_t stride) {
  if (slots == 0 || slots > kMaxSlots) return nullptr;
  if (static_cast<uint64_t>(slots) * stride > SIZE_MAX) return nullptr;
  return static_cast<char*>(std::calloc(slots, stride));
}

// Next position after (b, i) in block and index order; false at the end.
bool advance(doaPool* pool, uint32_t& b, uint32_t& i) {
  ++i;
  while (b < kBlockCount) {
    Block& blk = pool->blocks[b];
    if (!blk.base.load(std::memory_order_acquire)) return false;
    if (i < blk.slots.load(std::memory_order_relaxed)) return true;
    ++b;
    i = 1;
  }
  return false;
}

doaHandle makeHandle(uint32_t b, uint32_t i) { return (b << kBlockShift) | i; }

template <typename Accept>
doaHandle iterate(doaPool* pool, doaVisitor visitor, void* user, Accept accept) {
  if (!pool || !visitor) return 0;
  uint32_t b = 0, i = 0;
  while (advance(pool, b, i)) {
    doaHandle h = makeHandle(b, i);
    if (!accept(h)) continue;
    if (visitor(h, user) == 0) return h;
  }
  return 0;
}

}  // namespace

extern "C" {

doaPool* doaCreate(uint32_t elementSize, uint32_t count) {
  // A pool of 0 elements could only ever grow into empty blocks.
  if (count == 0 || count >= kMaxSlots || elementSize > UINT32_MAX - 8) return nullptr;
  uint32_t stride = (elementSize + 4 + 3) & ~3u;
  auto* pool = new (std::nothrow) doaPool{};
  if (!pool) return nullptr;
  char* base = allocSlots(count + 1, stride);
  if (!base) {
    delete pool;
    return nullptr;
  }
  pool->stride = stride;
  pool->total.store(count);
  pool->blocksInUse.store(1);
  pool->blocks[0].slots.store(count + 1);
  pool->blocks[0].stride.store(stride);
  pool->blocks[0].base.store(base, std::memory_order_release);
  return pool;
}

int doaDestroy(doaPool* pool) {
  if (!pool) return 0;
  for (Block& blk : pool->blocks) {
    char* base = blk.base.load();
    if (!base) break;
    std::free(base);
  }
  delete pool;
  return 1;
}

doaHandle doaNewObject(doaPool* pool) {
  if (!pool) return 0;
  for (;;) {
    uint32_t used = pool->blocksInUse.load(std::memory_order_acquire);
    uint32_t start = pool->current.load(std::memory_order_relaxed);
    for (uint32_t k = 0; k < kBlockCount; ++k) {
      uint32_t b = (start + k) % kBlockCount;
      if (uint32_t i = claimInBlock(pool, b)) {
        pool->current.store(b, std::memory_order_relaxed);
        return makeHandle(b, i);
      }
    }
    if (used >= kBlockCount) return 0;
    // Allocated outside the lock: the array may be large.
    uint32_t slots = pool->total.load(std::memory_order_relaxed) + 1;
    char* fresh = allocSlots(slots, pool->stride);
    if (!fresh) return 0;
    uint32_t chosen;
    {
      RtkInterruptGuard lock;
      uint32_t now = pool->blocksInUse.load(std::memory_order_relaxed);
      if (now != used) {
        chosen = now - 1;
      } else {
        Block& blk = pool->blocks[now];
        blk.slots.store(slots, std::memory_order_relaxed);
        blk.stride.store(pool->stride, std::memory_order_relaxed);
        blk.lastIndex.store(0, std::memory_order_relaxed);
        blk.base.store(fresh, std::memory_order_release);
        pool->total.fetch_add(slots - 1, std::memory_order_relaxed);
        pool->blocksInUse.store(now + 1, std::memory_order_release);
        chosen = now;
        fresh = nullptr;
      }
    }
    std::free(fresh);
    if (uint32_t i = claimInBlock(pool, chosen)) {
      pool->current.store(chosen, std::memory_order_relaxed);
      return makeHandle(chosen, i);
    }
    // Another task emptied the chosen block first: search again.
  }
}

int doaActivateObject(doaPool* pool, doaHandle handle) {
  return pool && transition(pool, handle, DOA_ALLOCATED, DOA_ALLOCATED, DOA_ACTIVE) ? 1 : 0;
}

int doaDeactivateObject(doaPool* pool, doaHandle handle) {
  return pool && transition(pool, handle, DOA_ACTIVE, DOA_ACTIVE, DOA_ALLOCATED) ? 1 : 0;
}

int doaFreeObject(doaPool* pool, doaHandle handle) {
  return pool && transition(pool, handle, DOA_ALLOCATED, DOA_ACTIVE, DOA_FREED) ? 1 : 0;
}

void* doaGetObjectData(doaPool* pool, doaHandle handle) {
  if (!pool) return nullptr;
  char* e = elementOf(pool, handle);
  return stateOf(e).load(std::memory_order_acquire) == DOA_ACTIVE ? e + 4 : nullptr;
}

void* doaGetObjectDataUnchecked(doaPool* pool, doaHandle handle) {
  return pool ? elementOf(pool, handle) + 4 : nullptr;
}

uint32_t doaGetObjectState(doaPool* pool, doaHandle handle) {
  return pool ? stateOf(elementOf(pool, handle)).load(std::memory_order_acquire) : uint32_t{DOA_FREE};
}

int doaIsActive(doaPool* pool, doaHandle handle) { return doaGetObjectState(pool, handle) == DOA_ACTIVE; }

int doaIsAllocated(doaPool* pool, doaHandle handle) { return doaGetObjectState(pool, handle) == DOA_ALLOCATED; }

doaHandle doaGetNextHandle(doaPool* pool, doaHandle handle) {
  if (!pool) return 0;
  uint32_t b = (handle >> kBlockShift) & kBlockMask;
  uint32_t i = handle & kIndexMask;
  while (advance(pool, b, i)) {
    doaHandle h = makeHandle(b, i);
    if (doaIsActive(pool, h)) return h;
  }
  return 0;
}

doaHandle doaIterateObjects(doaPool* pool, doaVisitor visitor, void* user) {
  return iterate(pool, visitor, user, [pool](doaHandle h) { return doaIsActive(pool, h) != 0; });
}

doaHandle doaIterateAll(doaPool* pool, doaVisitor visitor, void* user) {
  return iterate(pool, visitor, user, [](doaHandle) { return true; });
}

doaHandle doaGetHandleByData(doaPool* pool, const void* pointer) {
  if (!pool || !pointer) return 0;
  auto p = reinterpret_cast<uintptr_t>(pointer);
  for (uint32_t b = 0; b < kBlockCount; ++b) {
    Block& blk = pool->blocks[b];
    char* base = blk.base.load(std::memory_order_acquire);
    if (!base) return 0;
    auto lo = reinterpret_cast<uintptr_t>(base);
    uintptr_t size = static_cast<uintptr_t>(blk.slots.load(std::memory_order_relaxed)) * pool->stride;
    if (p < lo || p - lo >= size) continue;
    if (p - lo < 4) return 0;  // the state word of reserved slot 0
    return makeHandle(b, static_cast<uint32_t>((p - lo - 4) / pool->stride));
  }
  return 0;
}

uint16_t doaHandleToIndex(doaPool* pool, doaHandle handle) {
  if (!pool || (handle & (1u << 28))) return 0;
  uint32_t b = (handle >> kBlockShift) & kBlockMask;
  uint32_t i = handle & kIndexMask;
  if (i > 4095) return 0;
  if (b == 0) return static_cast<uint16_t>(i);
  uint32_t n = pool->blocks[0].slots.load(std::memory_order_relaxed) - 1;
  return static_cast<uint16_t>(i + (n << (b - 1)));
}

doaHandle doaIndexToHandle(doaPool* pool, uint16_t index) {
  if (!pool || index == 0) return 0;
  uint32_t n = pool->blocks[0].slots.load(std::memory_order_relaxed) - 1;
  uint32_t rest = index - 1u;
  uint32_t k = 0;
  while (rest >= n) {
    rest >>= 1;
    ++k;
  }
  if (k == 0) return index;
  return makeHandle(k, static_cast<uint16_t>(index - (n << (k - 1))));
}

}  // extern "C"
