#include <atomic>
#include <cstdint>

#include "host/host_semaphore.h"
#include "kernel/rtk_lock.h"

namespace {

// Semaphore record (kernel object type 2, 32-bit host):
//   offset size meaning
//   0      40   RtkObjectHeader
//   40     4    handle: host semaphore
//   44     4    maximum
//   48     4    count: units available, minus the tasks waiting for one
//
// The kernel's count is the authority and changes only by compare-and-swap,
// so the maximum check and the change are one step and a refused release
// never reaches the host. The host semaphore only carries wake-ups: it is
// posted once per release that finds a waiter (count below 0), so a unit
// is never both counted and waiting on the host.
struct SemRecord {
  RtkObjectHeader header;
  HostSemaphore* handle;
  uint32_t maximum;
  std::atomic<int32_t> count;
};
static_assert(sizeof(SemRecord) <= 56, "semaphore record exceeds its table size");
static_assert(std::atomic<int32_t>::is_always_lock_free, "count is a plain word");

// The host refuses counts it cannot represent as a signed 32-bit value.
constexpr uint32_t kHostMaxCount = 0x7FFFFFFFu;

SemRecord* lookup(RtkIdent ident, RtkStatus* st) {
  return static_cast<SemRecord*>(RtkLookupObject(ident, RTK_OBJ_SEMAPHORE, st));
}

bool tryTake(SemRecord* s) {
  int32_t c = s->count.load(std::memory_order_relaxed);
  while (c > 0)
    if (s->count.compare_exchange_weak(c, c - 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  return false;
}

// A waiter whose host wait timed out withdraws from the count, unless a
// release already counted it as woken: then its wake-up is on the way.
bool withdraw(SemRecord* s) {
  int32_t c = s->count.load(std::memory_order_relaxed);
  while (c < 0)
    if (s->count.compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) return true;
  return false;
}

}  // namespace

extern "C" {

RtkStatus RtkCreateSemaphoreEx(const char* name, uint32_t initial, uint32_t maximum, RtkIdent* ident) {
  if (!ident) return RTK_E_SEM_CREATE;
  void* rec = nullptr;
  RtkIdent id = 0;
  RtkStatus st = RtkBeginCreate(RTK_OBJ_SEMAPHORE, name, &id, &rec);
  if (st != RTK_OK) return st;
  auto* s = static_cast<SemRecord*>(rec);
  bool valid = maximum != 0 && maximum <= kHostMaxCount && initial <= maximum;
  s->handle = valid ? hostSemCreate(0) : nullptr;
  if (!s->handle) {
    RtkFreeObject(id);
    return RTK_E_SEM_CREATE;
  }
  s->maximum = maximum;
  s->count.store(static_cast<int32_t>(initial), std::memory_order_relaxed);
  *ident = id;
  RtkPublishObject(id);
  return RTK_OK;
}

RtkStatus RtkCreateSemaphore(const char* name, uint32_t count, RtkIdent* ident) {
  return RtkCreateSemaphoreEx(name, count, count, ident);
}

RtkStatus RtkAcquireSemaphore(RtkIdent ident, uint32_t timeoutUs) {
  RtkStatus st;
  SemRecord* s = lookup(ident, &st);
  if (!s) return st;
  if (tryTake(s)) return RTK_OK;
  uint32_t ms = RtkUsecToMs(timeoutUs);
  if (ms == 0) return RTK_E_TIMEOUT;
  if (s->count.fetch_sub(1, std::memory_order_acquire) > 0) return RTK_OK;
  uint64_t waitUs = ms == RTK_WAIT_FOREVER ? kHostWaitForever : static_cast<uint64_t>(ms) * 1000;
  if (hostSemWait(s->handle, waitUs)) return RTK_OK;
  if (withdraw(s)) return RTK_E_TIMEOUT;
  hostSemWait(s->handle, kHostWaitForever);
  return RTK_OK;
}

RtkStatus RtkReleaseSemaphore(RtkIdent ident) {
  RtkStatus st;
  SemRecord* s = lookup(ident, &st);
  if (!s) return st;
  int32_t c = s->count.load(std::memory_order_relaxed);
  do {
    if (c >= static_cast<int32_t>(s->maximum)) return RTK_E_SEM_OVERFLOW;
  } while (!s->count.compare_exchange_weak(c, c + 1, std::memory_order_release, std::memory_order_relaxed));
  if (c < 0) hostSemPost(s->handle);
  return RTK_OK;
}

RtkStatus RtkGetSemaphoreInfo(RtkIdent ident, uint32_t* maximum, uint32_t* count, uint32_t* waiting) {
  RtkStatus st;
  SemRecord* s = lookup(ident, &st);
  if (!s) return st;
  int32_t c = s->count.load(std::memory_order_relaxed);
  if (maximum) *maximum = s->maximum;
  if (count) *count = c > 0 ? static_cast<uint32_t>(c) : 0;
  if (waiting) *waiting = 0;
  return RTK_OK;
}

RtkStatus RtkDeleteSemaphore(RtkIdent ident) {
  RtkStatus st;
  SemRecord* s = lookup(ident, &st);
  if (!s) return st;
  RtkUnpublishObject(ident);
  hostSemDestroy(s->handle);
  s->handle = nullptr;
  RtkFreeObject(ident);
  return RTK_OK;
}

}  // extern "C"
