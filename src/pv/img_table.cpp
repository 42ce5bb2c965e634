// The image table: entries, the exchange of the current buffer and the
// consumers' snapshots.
#include <cstddef>
#include <cstring>

#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "pv/img.h"
#include "pv/img_state.h"

ImgTable g_img;

namespace {

constexpr uint32_t kCapacityMax = 31;

// Entry 0 is refused because it is never allocated or exchanged.
bool validEntry(int32_t entry) {
  return g_img.made && entry > 0 && static_cast<uint32_t>(entry) < g_img.entryCount;
}

// The handle points at the snapshot inside the record, so stepping back by that member's offset
// gives the record. Only handles from imgConsumerAlloc may come here.
ImgConsumerRecord* recordOf(uintptr_t* handle) {
  return reinterpret_cast<ImgConsumerRecord*>(reinterpret_cast<unsigned char*>(handle) -
                                              offsetof(ImgConsumerRecord, snapshot));
}

// Also cleans up after a half-finished imgInit, hence the test of each member. The notify callback
// outlives the reset, since it may be set before a table exists.
void release() {
  if (g_img.imageLock) RtkDeleteCriticalSection(g_img.imageLock);
  if (g_img.consumerLock) RtkDeleteCriticalSection(g_img.consumerLock);
  if (g_img.current) RtkFreeMemory(g_img.current);
  if (g_img.mask) RtkFreeMemory(g_img.mask);
  void (*notify)(void) = g_img.notify;
  g_img = ImgTable{};
  g_img.notify = notify;
}

ImgConsumerRecord* findByName(const char* name) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_img.consumers)); n; n = kolistNext(n)) {
    auto* c = reinterpret_cast<ImgConsumerRecord*>(n);
    if (std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

}  // namespace

extern "C" int32_t imgInit(uint32_t entryCount, uint32_t consumerCapacity) {
  // A capacity above 31 would give a consumer bit 31, which marks free entries and owned slots.
  if (g_img.made || entryCount == 0 || consumerCapacity < 1 || consumerCapacity > kCapacityMax) return -1;
  RtkStatus st = RtkCreateCriticalSection(nullptr, &g_img.imageLock);
  if (st == RTK_OK) st = RtkCreateCriticalSection(nullptr, &g_img.consumerLock);
  void* current = nullptr;
  void* mask = nullptr;
  // Each step runs only if the ones before it worked. Members of skipped steps stay zero, and
  // release() relies on that to undo just what was made.
  if (st == RTK_OK) st = RtkAllocateMemory(entryCount * sizeof(uintptr_t), 0, &current);
  g_img.current = static_cast<uintptr_t*>(current);
  if (st == RTK_OK) st = RtkAllocateMemory(entryCount * sizeof(uint32_t), 0, &mask);
  g_img.mask = static_cast<uint32_t*>(mask);
  if (st != RTK_OK) {
    release();
    return st;
  }
  // Entry 0 is not marked free, so imgAllocImage can't hand it out, yet the used count of 1 makes
  // every snapshot include it.
  for (uint32_t i = 1; i < entryCount; ++i) g_img.mask[i] = IMG_ENTRY_FREE;
  g_img.entryCount = entryCount;
  g_img.capacity = consumerCapacity;
  g_img.usedCount = 1;
  // One set bit for each consumer that may still be added: a capacity of 3 gives 7, and 31 gives
  // 0x7FFFFFFF.
  g_img.freeBits = (1u << consumerCapacity) - 1;
  kolistHeadInit(&g_img.consumers);
  // Set last, because the other functions take this flag as proof that the locks and arrays exist.
  g_img.made = true;
  return 0;
}

// Consumer records still in the list are freed along with the table, so no handle may be used
// afterwards.
extern "C" int32_t imgExit(void) {
  if (!g_img.made) return 0;
  while (kolistNode* n = kolistDeleteFirst(&g_img.consumers)) RtkFreeMemory(n);
  release();
  return 0;
}

extern "C" int32_t imgAllocImage(void) {
  if (!g_img.made) return -1;
  int32_t found = -1;
  RtkEnterCriticalSection(g_img.consumerLock);
  for (uint32_t i = 1; i < g_img.entryCount; ++i) {
    if (g_img.mask[i] & IMG_ENTRY_FREE) {
      // Under the image lock: a snapshot reads the mask and the used count.
      RtkEnterCriticalSection(g_img.imageLock);
      // Clearing the whole word also drops consumer bits that snapshots added while the entry was
      // free.
      g_img.mask[i] = 0;
      if (i + 1 > g_img.usedCount) g_img.usedCount = i + 1;
      RtkLeaveCriticalSection(g_img.imageLock);
      found = static_cast<int32_t>(i);
      break;
    }
  }
  RtkLeaveCriticalSection(g_img.consumerLock);
  return found;
}

extern "C" void imgFreeImage(int32_t entry) {
  if (!validEntry(entry)) return;
  RtkEnterCriticalSection(g_img.consumerLock);
  RtkEnterCriticalSection(g_img.imageLock);
  // The used count stays as it is, so snapshots go on adding consumer bits to this entry. They
  // only OR bits in, so the free mark survives and the entry can be found again.
  g_img.mask[entry] = IMG_ENTRY_FREE;
  RtkLeaveCriticalSection(g_img.imageLock);
  RtkLeaveCriticalSection(g_img.consumerLock);
}

// The new buffer goes in and the mask comes out under one hold of the lock. A snapshot therefore
// falls either wholly before the exchange, with its bit in the answer and the old buffer in its
// hands, or wholly after it, with its bit in the fresh mask.
extern "C" uint32_t imgSlotExchange(int32_t entry, uintptr_t current) {
  if (!validEntry(entry)) return 0;
  RtkEnterCriticalSection(g_img.imageLock);
  g_img.current[entry] = current;
  uint32_t taken = g_img.mask[entry];
  g_img.mask[entry] = 0;
  RtkLeaveCriticalSection(g_img.imageLock);
  return taken;
}

extern "C" uintptr_t* imgConsumerAlloc(const char* name) {
  if (!g_img.made) return nullptr;
  const char* wanted = name ? name : "";
  RtkEnterCriticalSection(g_img.consumerLock);
  // Callers giving the same non-empty name share one record, one bit and one snapshot, counted by
  // refCount. An empty or null name gets a record of its own each time.
  ImgConsumerRecord* c = wanted[0] ? findByName(wanted) : nullptr;
  if (c) {
    ++c->refCount;
  } else if (g_img.freeBits != 0) {
    void* memory = nullptr;
    size_t size = offsetof(ImgConsumerRecord, snapshot) + g_img.entryCount * sizeof(uintptr_t);
    if (RtkAllocateMemory(static_cast<uint32_t>(size), 0, &memory) == RTK_OK) {
      c = static_cast<ImgConsumerRecord*>(memory);
      kolistNodeInit(&c->node);
      std::strncpy(c->name, wanted, sizeof c->name - 1);
      c->refCount = 1;
      // Isolates the lowest free bit: free bits 6 (binary 110) give 2 (binary 010).
      c->bit = g_img.freeBits & (~g_img.freeBits + 1);
      g_img.freeBits &= ~c->bit;
      kolistInsertPrev(kolistEnd(&g_img.consumers), &c->node);
    }
  }
  RtkLeaveCriticalSection(g_img.consumerLock);
  return c ? c->snapshot : nullptr;
}

extern "C" int32_t imgConsumerAct(uintptr_t* consumer) {
  if (!consumer || !g_img.made) return -1;
  ImgConsumerRecord* c = recordOf(consumer);
  if (RtkEnterCriticalSection(g_img.imageLock) != RTK_OK) return -1;
  // The exchange takes the same lock, so every copy is the current word.
  for (uint32_t i = 0; i < g_img.usedCount; ++i) {
    c->snapshot[i] = g_img.current[i];
    // This bit tells the producer at its next exchange that the consumer took the buffer. Taking
    // the same buffer twice changes nothing.
    g_img.mask[i] |= c->bit;
  }
  RtkLeaveCriticalSection(g_img.imageLock);
  return 0;
}

extern "C" void imgConsumerFree(uintptr_t* consumer) {
  if (!consumer || !g_img.made) return;
  ImgConsumerRecord* c = recordOf(consumer);
  RtkEnterCriticalSection(g_img.consumerLock);
  // With a shared name only the last release returns the bit and frees the record; the earlier
  // ones just count down.
  if (--c->refCount == 0) {
    g_img.freeBits |= c->bit;
    kolistDelete(&c->node);
    RtkFreeMemory(c);
  }
  RtkLeaveCriticalSection(g_img.consumerLock);
}

extern "C" uint32_t imgGetConsumerCapacity(void) { return g_img.capacity; }

extern "C" void imgSetNotifyCallback(void (*callback)(void)) { g_img.notify = callback; }
