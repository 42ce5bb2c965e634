/*
 * Passes memory requests on to the kernel allocator, derives the run mode from the system state
 * block and gives fixed answers for time stamps and tracing.
 */
#include "kernel/target_services.h"

#include "kernel/rtk_memory.h"
#include "kernel/sysstate.h"

namespace {

constexpr uint32_t kSystemMemoryFlags = 0x8007;

// The low byte alone decides, so 0x0101 passes as type 1.
bool knownType(uint32_t type) { return (type & 0xFF) == 1 || (type & 0xFF) == 2; }

}  // namespace

extern "C" {

uint32_t SM_malloc(uint32_t type, uint32_t size, void** address) {
  if (address) *address = nullptr;
  if (!knownType(type)) return SM_E_ALLOC_TYPE;
  // Tested before the address pointer, so size 0 succeeds even without one.
  if (size == 0) return 0;
  if (!address) return SM_E_NO_MEMORY;
  return RtkAllocateMemory(size, kSystemMemoryFlags, address) == RTK_OK ? 0 : SM_E_NO_MEMORY;
}

uint32_t SM_free(uint32_t type, void* address, uint32_t release) {
  if (!knownType(type)) return SM_E_FREE_TYPE;
  // With release 0 the address is not looked at.
  if (release && RtkFreeMemory(address) != RTK_OK) return SM_E_FREE;
  return 0;
}

bool tsRead(void*) { return false; }
bool tsSave(const void*) { return false; }

bool bootModeIsRun(void) {
  void** anchor = GetRpsAnchorAddress(0);
  auto* block = anchor ? static_cast<const SysStateBlock*>(*anchor) : nullptr;
  return block && block->serviceMode == 0;
}

void suTrace(const char*, uint32_t, const char*) {}

}  // extern "C"
