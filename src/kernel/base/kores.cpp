#include "kernel/base/kores.h"

#include <cstdlib>

#include "host/host_mutex.h"
#include "kernel/base/komempartfast.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"

namespace {

constexpr uint32_t kChunkBytes = 262144;
constexpr uint32_t kKernelMemoryFlags = 0x8003;

komempart* g_memPart;

// The steps of the shared string partition, each kept once made so that a
// failed creation resumes where it stopped.
RtkIdent g_strMemLock;
void* g_strMemory;
komempartfast* g_strFast;
komempart* g_strMemPart;
RtkIdent g_strLock;
kostrpart* g_strPart;

uint32_t g_growCount;
uint32_t g_grownBytes;

// The C heap guarantees no more than 4-byte alignment on this host.
void* heapAlloc(void*, uint32_t size, uint32_t alignment) { return alignment <= 4 ? std::malloc(size) : nullptr; }
int heapFree(void*, void* pointer) {
  std::free(pointer);
  return 0;
}
void* heapRealloc(void*, void* pointer, uint32_t size, uint32_t alignment) {
  return alignment <= 4 ? std::realloc(pointer, size) : nullptr;
}

int csLock(uintptr_t ident) { return RtkEnterCriticalSection(static_cast<RtkIdent>(ident)); }
void csUnlock(uintptr_t ident) { RtkLeaveCriticalSection(static_cast<RtkIdent>(ident)); }

// Runs inside komempartAlloc with the memory partition's lock held, which
// also serialises the counters.
void growStrMemory(uintptr_t, uint32_t size) {
  if (size > UINT32_MAX - kChunkBytes) return;  // no chunk could be that large
  uint32_t chunk = kChunkBytes < size + 128u ? kChunkBytes + size : kChunkBytes;
  void* memory = nullptr;
  if (RtkAllocateMemory(chunk, kKernelMemoryFlags, &memory) != RTK_OK) return;
  komempartfast* extra = komempartfastInit(memory, chunk);
  if (!extra || !komempartfastMelt(g_strFast, extra)) {
    RtkFreeMemory(memory);
    return;
  }
  ++g_growCount;
  g_grownBytes += chunk;
}

bool makeStrMemPart() {
  if (g_strMemPart) return true;
  if (!g_strMemLock && RtkCreateCriticalSection(nullptr, &g_strMemLock) != RTK_OK) return false;
  if (!g_strMemory && RtkAllocateMemory(kChunkBytes, kKernelMemoryFlags, &g_strMemory) != RTK_OK) return false;
  if (!g_strFast) g_strFast = komempartfastInit(g_strMemory, kChunkBytes);
  if (!g_strFast) return false;
  g_strMemPart = komempartInit(g_strFast, komempartfastAlloc, komempartfastFree, komempartfastRealloc, g_strMemLock,
                               csLock, csUnlock);
  if (!g_strMemPart) return false;
  komempartSetOomHook(g_strMemPart, growStrMemory, 0);
  return true;
}

kostrpart* makeStrPart() {
  if (g_strPart) return g_strPart;
  if (!makeStrMemPart()) return nullptr;
  if (!g_strLock && RtkCreateCriticalSection(nullptr, &g_strLock) != RTK_OK) return nullptr;
  g_strPart = kostrpartCreate(g_strMemPart, g_strLock, csLock, csUnlock);
  return g_strPart;
}

// Not the interrupt lock: creating a critical section takes the kernel's
// creation lock, and object creation elsewhere takes the interrupt lock
// inside that one.
HostMutex* creationLock() {
  static HostMutex* const lock = [] {
    HostMutex* m = hostMutexCreate();
    if (!m) std::abort();  // no host resources this early: nothing can run
    return m;
  }();
  return lock;
}

}  // namespace

extern "C" {

komempart* koresGetMemPart(const char*) {
  HostMutexGuard guard(creationLock());
  if (!g_memPart) g_memPart = komempartInit(nullptr, heapAlloc, heapFree, heapRealloc, 0, nullptr, nullptr);
  return g_memPart;
}

void koresReleaseMemPart(const char*, komempart*) {}

kostrpart* koresGetStrPart(const char*) {
  HostMutexGuard guard(creationLock());
  return makeStrPart();
}

void koresReleaseStrPart(const char*, kostrpart*) {}

uint32_t koresStrPartGrowCount(void) { return g_growCount; }
uint32_t koresStrPartGrownBytes(void) { return g_grownBytes; }

}  // extern "C"
