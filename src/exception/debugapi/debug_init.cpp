/*
 * Holds the debug API's shared state with the lock and lookup helpers that the other debug sources
 * use. debugInitializeApi takes the string partition, creates the lock and readies both lists; a
 * nonzero lock is the sign, tested elsewhere too, that the API is up.
 */
#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_state.h"
#include "kernel/base/kores.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

DebugState g_debug;

bool debugInitializeApi(void) {
  DEBUG_LOG("Start debug API initialization");
  if (g_debug.lock != 0) return true;
  g_debug.names = koresGetStrPart("DEBUG");
  if (!g_debug.names) {
    DEBUG_LOG("Initialization failed: %s", "no string partition");
    return false;
  }
  if (RtkCreateCriticalSection("DbgLock", &g_debug.lock) != 0) {
    DEBUG_LOG("Initialization failed: %s", "no lock");
    // Puts the pointer back to null, so a later call can start again from the beginning.
    g_debug.names = nullptr;
    return false;
  }
  kolistHeadInit(&g_debug.clients);
  kolistHeadInit(&g_debug.breakpoints);
  return true;
}

void debugLock(void) { RtkEnterCriticalSection(g_debug.lock); }
void debugUnlock(void) { RtkLeaveCriticalSection(g_debug.lock); }

// The result stays valid only while the lock is held, since debugDeleteBreakpoint frees the
// record.
DebugBreakpoint* debugFindBreakpoint(DebugClient* client, uint32_t address) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_debug.breakpoints)); n; n = kolistNext(n)) {
    DebugBreakpoint* bp = reinterpret_cast<DebugBreakpoint*>(n);
    if (bp->address == address && (client == nullptr || bp->client == client)) return bp;
  }
  return nullptr;
}

DebugBreakpoint* debugFindAnyBreakpoint(uint32_t address) { return debugFindBreakpoint(nullptr, address); }

// A failed query gives 0, which debugGo and debugTaskIsStopped take as no thread.
uint32_t debugThreadOfTask(RtkIdent task) {
  uint32_t threadId = 0;
  if (RtkGetTaskInfo(task, nullptr, nullptr, nullptr, nullptr, nullptr, &threadId) != 0) return 0;
  return threadId;
}

bool debugEnableTask(RtkIdent) { return true; }
bool debugDisableTask(RtkIdent) { return true; }
