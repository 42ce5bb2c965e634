/*
 * Delivers notifications by calling registered callbacks directly from konotSend. konotInit must
 * run first: it makes the lock, whose nonzero identifier tells the hook functions that the ring
 * exists. konotHookAdd links a record at the end of the ring, konotSend walks from first to last,
 * and konotHookRemove unlinks and frees. The konotInfo functions take no lock, as they work on the
 * caller's record alone; konotInfoInit comes first there, since the setters test the kind it
 * stores.
 */
#include "kernel/konot.h"

#include <atomic>

#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"

// While linked, next and previous are never null: with A, B and C added in turn, C's next is A and
// A's previous is C.
struct konotHook {
  konotHook* next;
  konotHook* previous;
  konotCallback callback;
  void* userData;
  uint32_t kind;
};

namespace {

constexpr uint32_t kKernelMemoryFlags = 0x8003;

// 0 until konotInit: identifier 0 is never a valid kernel object.
std::atomic<RtkIdent> g_lock{0};
konotHook* g_first;
konotHook* g_last;
uint32_t g_count;

class RingLock {
 public:
  explicit RingLock(RtkIdent id) : id_(id) { RtkEnterCriticalSection(id_); }
  ~RingLock() { RtkLeaveCriticalSection(id_); }
  RingLock(const RingLock&) = delete;
  RingLock& operator=(const RingLock&) = delete;

 private:
  RtkIdent id_;
};

// A null record fails here, so the accessors need no null test of their own.
bool kindIn(const konotInfo* info, uint32_t low, uint32_t high) {
  return info && info->kind >= low && info->kind <= high;
}
bool isMoKind(const konotInfo* info) { return kindIn(info, 1, 4) || kindIn(info, 11, 13); }
bool isMoDataKind(const konotInfo* info) { return kindIn(info, 3, 4); }
bool isCypKind(const konotInfo* info) { return kindIn(info, 5, 6); }
bool isNameKind(const konotInfo* info) { return kindIn(info, 15, 16) || kindIn(info, 22, 22); }
bool isLogKind(const konotInfo* info) { return kindIn(info, 20, 20); }
bool is18Kind(const konotInfo* info) { return kindIn(info, 18, 18); }

}  // namespace

extern "C" {

RtkStatus konotInit(void) {
  RtkIdent id = 0;
  RtkStatus st = RtkCreateCriticalSection(nullptr, &id);
  if (st != RTK_OK) return st;
  g_first = g_last = nullptr;
  g_count = 0;
  // Published last and with release order, so a task that loads this identifier also sees the
  // emptied ring.
  g_lock.store(id, std::memory_order_release);
  return RTK_OK;
}

konotHook* konotHookAdd(uint32_t kind, konotCallback callback, void* userData) {
  RtkIdent lock = g_lock.load(std::memory_order_acquire);
  if (!lock || kind < KONOT_KIND_MIN || kind > KONOT_KIND_MAX || !callback) return nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(konotHook), kKernelMemoryFlags, &memory) != RTK_OK) return nullptr;
  auto* hook = static_cast<konotHook*>(memory);
  // The record is filled before it is linked, so no delivery can meet a half-set hook.
  hook->callback = callback;
  hook->userData = userData;
  hook->kind = kind;
  RingLock guard(lock);
  if (!g_first) {
    hook->next = hook->previous = hook;
    g_first = hook;
  } else {
    hook->previous = g_last;
    hook->next = g_first;
    g_last->next = hook;
    g_first->previous = hook;
  }
  g_last = hook;
  ++g_count;
  return hook;
}

RtkStatus konotHookRemove(konotHook* hook) {
  RtkIdent lock = g_lock.load(std::memory_order_acquire);
  if (!lock) return RTK_OK;
  if (!hook) return RTK_E_FREE_NULL;
  {
    RingLock guard(lock);
    // A lone hook is its own neighbour, so patching neighbours would leave both ends pointing at
    // freed memory; they are cleared instead.
    if (g_count == 1) {
      g_first = g_last = nullptr;
    } else {
      // Removing A from A, B, C moves g_first to B; then C's next becomes B and B's previous
      // becomes C.
      if (hook == g_first) g_first = hook->next;
      if (hook == g_last) g_last = hook->previous;
      hook->previous->next = hook->next;
      hook->next->previous = hook->previous;
    }
    --g_count;
    hook->kind = 0;
  }
  return RtkFreeMemory(hook);
}

int konotSend(konotInfo* info) {
  RtkIdent lock = g_lock.load(std::memory_order_acquire);
  if (!lock || !info) return 0;
  RingLock guard(lock);
  // The null test matters only for an empty ring. In a filled one next leads back to the start,
  // and the break at g_last ends the walk.
  for (konotHook* hook = g_first; hook; hook = hook->next) {
    // The kind is read again for every hook, so a callback that changes info->kind changes which
    // later hooks are called.
    if (hook->kind == info->kind) hook->callback(info, hook->userData);
    // g_last is read afresh: a hook that the callback added is still ahead.
    if (hook == g_last) break;
  }
  return 0;
}

void konotInfoInit(konotInfo* info, uint32_t kind) {
  if (!info) return;
  // An unknown kind leaves kind 0, which no hook can carry: the record is
  // then delivered nowhere instead of to whatever kind was on the stack.
  info->kind = kind >= KONOT_KIND_MIN && kind <= KONOT_KIND_MAX ? kind : 0;
  // With both values cleared, the getters answer 0 or null for one the producer did not set.
  // Calling this after the setters would wipe their values.
  info->value1 = 0;
  info->value2 = 0;
}

uint32_t konotInfoGetEventKind(const konotInfo* info) { return info ? info->kind : 0; }

void* konotInfoGetMoHandle(const konotInfo* info) {
  return isMoKind(info) ? reinterpret_cast<void*>(info->value1) : nullptr;
}
void konotInfoSetMoHandle(konotInfo* info, void* moHandle) {
  if (isMoKind(info)) info->value1 = reinterpret_cast<uintptr_t>(moHandle);
}

void* konotInfoGetMoData(const konotInfo* info) {
  return isMoDataKind(info) ? reinterpret_cast<void*>(info->value2) : nullptr;
}
void konotInfoSetMoData(konotInfo* info, void* moData) {
  if (isMoDataKind(info)) info->value2 = reinterpret_cast<uintptr_t>(moData);
}

void* konotInfoGetCypHandle(const konotInfo* info) {
  return isCypKind(info) ? reinterpret_cast<void*>(info->value1) : nullptr;
}
void konotInfoSetCypHandle(konotInfo* info, void* cypHandle) {
  if (isCypKind(info)) info->value1 = reinterpret_cast<uintptr_t>(cypHandle);
}

const char* konotInfoGetSysEFQName(const konotInfo* info) {
  return isNameKind(info) ? reinterpret_cast<const char*>(info->value1) : nullptr;
}
// The record holds the pointer, not the text, so the name must stay valid at least until konotSend
// returns.
void konotInfoSetSysEFQName(konotInfo* info, const char* name) {
  if (isNameKind(info)) info->value1 = reinterpret_cast<uintptr_t>(name);
}

uintptr_t konotInfoGetLogHandle(const konotInfo* info) { return isLogKind(info) ? info->value1 : 0; }
void konotInfoSetLogHandle(konotInfo* info, uintptr_t logHandle) {
  if (isLogKind(info)) info->value1 = logHandle;
}
uintptr_t konotInfoGetLogData(const konotInfo* info) { return isLogKind(info) ? info->value2 : 0; }
void konotInfoSetLogData(konotInfo* info, uintptr_t logData) {
  if (isLogKind(info)) info->value2 = logData;
}

// A 0 may be a stored value or mean another kind; a caller that must tell them apart checks the
// kind first.
uintptr_t konotInfoGet18Value1(const konotInfo* info) { return is18Kind(info) ? info->value1 : 0; }
uintptr_t konotInfoGet18Value2(const konotInfo* info) { return is18Kind(info) ? info->value2 : 0; }
void konotInfoSet18Value1(konotInfo* info, uintptr_t value) {
  if (is18Kind(info)) info->value1 = value;
}
void konotInfoSet18Value2(konotInfo* info, uintptr_t value) {
  if (is18Kind(info)) info->value2 = value;
}

}  // extern "C"
