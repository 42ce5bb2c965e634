/*
 * Plants and removes the int3 patches that stop a thread in the runtime's code. Setting one saves
 * the original byte, writes 0xCC and only then links the record; deleting restores the byte first
 * and unlinks afterwards. Both run under the debug lock, so the event handlers see a patch and its
 * record change together.
 */
#include <cstdlib>
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_state.h"
#include "host/host_codepatch.h"

namespace {

constexpr uint8_t kInt3 = 0xCC;

void logHostError() {
  int error = hostCodeLastError();
  DEBUG_LOG("\tE: %ld - %s", static_cast<long>(error), std::strerror(error));
}

}  // namespace

bool setOpcode(uint32_t address, uint8_t value) {
  if (hostCodeWriteByte(address, value)) return true;
  DEBUG_LOG("Set op code failed Address: 0x%08X Code: %02Xh", static_cast<unsigned>(address), value);
  logHostError();
  return false;
}

bool debugSetBreakpoint(DebugClient* client, uint32_t address, uint32_t userValue) {
  DEBUG_LOG("Set breakpoint: 0x%08X", static_cast<unsigned>(address));
  if (!client) return false;
  debugLock();
  bool ok = false;
  DebugBreakpoint* bp = nullptr;
  // A second set by the same client is refused: reading the byte again would save 0xCC as the
  // original, and deleting could no longer restore the code.
  if (debugFindBreakpoint(client, address)) {
    DEBUG_LOG("Breakpoint already set: 0x%08X", static_cast<unsigned>(address));
  } else if (!(bp = static_cast<DebugBreakpoint*>(std::calloc(1, sizeof(DebugBreakpoint))))) {
    DEBUG_LOG("Breakpoint set failed");
  } else if (!hostCodeReadByte(address, &bp->savedByte) || !setOpcode(address, kInt3)) {
    DEBUG_LOG("Set breakpoint failed: 0x%08X", static_cast<unsigned>(address));
    std::free(bp);
  } else {
    kolistNodeInit(&bp->node);
    bp->client = client;
    bp->address = address;
    bp->userValue = userValue;
    kolistInsertPrev(kolistEnd(&g_debug.breakpoints), &bp->node);
    ok = true;
  }
  debugUnlock();
  return ok;
}

bool debugDeleteBreakpoint(DebugClient* client, uint32_t address) {
  DEBUG_LOG("Delete breakpoint: 0x%08X", static_cast<unsigned>(address));
  debugLock();
  DebugBreakpoint* bp = client ? debugFindBreakpoint(client, address) : nullptr;
  // If the byte cannot be restored, the record stays listed, because it holds the saved original.
  bool ok = bp && setOpcode(address, bp->savedByte);
  if (ok) {
    // A step over this breakpoint may be under way; clearing the pointer keeps the step handler
    // from using a freed record.
    if (client->steppedOver == bp) client->steppedOver = nullptr;
    kolistDelete(&bp->node);
    std::free(bp);
  } else {
    DEBUG_LOG("Delete breakpoint failed ADDRESS: %p", reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
  }
  debugUnlock();
  return ok;
}
