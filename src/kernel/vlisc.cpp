/*
 * Forwards the vlisc calls to back-end functions held in three process-wide groups of slots. The
 * setters fill or empty a group, and the entry points test the slot they need before calling
 * through it. No lock guards the slots, so filling them must be over before other tasks call in.
 */
#include "kernel/vlisc.h"

namespace {

VliscShmOps g_shm{};
VliscEventOps g_events{};
VliscCompareExchangeFn g_cmpxchg = nullptr;

}  // namespace

extern "C" {

// The struct is copied, so the caller's table need not outlive the call.
void vliscSetShmOps(const VliscShmOps* ops) { g_shm = ops ? *ops : VliscShmOps{}; }
void vliscSetEventOps(const VliscEventOps* ops) { g_events = ops ? *ops : VliscEventOps{}; }
void vliscSetCompareExchange(VliscCompareExchangeFn fn) { g_cmpxchg = fn; }

VliscHandle vliscShmOpen(void) {
  if (!g_shm.fixedName) return nullptr;
  // Needs both the name slot and the open slot filled.
  return vliscShmOpenByName(g_shm.fixedName());
}
VliscHandle vliscShmOpenByName(const char* name) { return g_shm.openByName ? g_shm.openByName(name) : nullptr; }
void* vliscShmGetAddress(VliscHandle shm) { return g_shm.address ? g_shm.address(shm) : nullptr; }
int32_t vliscShmGetSize(VliscHandle shm) { return g_shm.size ? g_shm.size(shm) : -1; }
void vliscShmClose(VliscHandle shm) {
  if (g_shm.close) g_shm.close(shm);
}

VliscHandle vliscEventCreate(const char* name) { return g_events.create ? g_events.create(name) : nullptr; }
VliscHandle vliscEventOpen(const char* name) { return g_events.open ? g_events.open(name) : nullptr; }
bool vliscEventTrigger(VliscHandle event) { return g_events.trigger && g_events.trigger(event); }
bool vliscEventWait(VliscHandle event, uint32_t milliseconds) {
  return g_events.wait && g_events.wait(event, milliseconds);
}
void vliscEventClose(VliscHandle event) {
  if (g_events.close) g_events.close(event);
}

uint32_t vliscInterlockedCompareExchange(uint32_t newValue, uint32_t expected, volatile uint32_t* address) {
  // An empty slot or null address stores nothing and answers 0.
  return g_cmpxchg && address ? g_cmpxchg(newValue, expected, address) : 0;
}

}  // extern "C"
