/*
 * Connects and disconnects the debugging client and moves messages through its queue. Connecting
 * builds the record with its name, queue and step semaphore, then links it into the list where the
 * event handlers find it. Disconnecting unlinks it and undoes the patches before the client's own
 * objects go. debugInitializeApi must have succeeded first, or connecting returns null.
 */
#include <cstdlib>
#include <cstdio>

#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_state.h"
#include "kernel/rtk_fifo.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_status.h"

namespace {

// Copes with a half-built client: calloc left unset handles and pointers at zero, and each is
// released only if it was made.
void destroyClient(DebugClient* client) {
  if (client->stepDone) RtkDeleteSemaphore(client->stepDone);
  if (client->queue) RtkDeleteFifo(client->queue);
  if (client->name) kostrpartFree(g_debug.names, client->name);
  std::free(client);
}

DebugClient* createClient(const char* name, uint32_t owner) {
  DebugClient* client = static_cast<DebugClient*>(std::calloc(1, sizeof(DebugClient)));
  if (!client) return nullptr;
  char queueName[RTK_OBJECT_NAME_MAX + 1];
  std::snprintf(queueName, sizeof queueName, "DbgMsgQ%s", name);
  client->name = kostrpartAlloc(g_debug.names, name);
  client->owner = owner;
  // The semaphore starts at 0 with a maximum of 1, so a step waits until the handler has released
  // it.
  if (!client->name || owner == 0 || RtkCreateFifo(queueName, DEBUG_QUEUE_BYTES, 0, &client->queue) != 0 ||
      RtkCreateSemaphoreEx(nullptr, 0, 1, &client->stepDone) != 0) {
    DEBUG_LOG("Could not create client instance");
    destroyClient(client);
    return nullptr;
  }
  kolistNodeInit(&client->node);
  return client;
}

int fifoResult(RtkStatus status) { return status == 0 ? 0 : status == RTK_E_TIMEOUT ? 2 : 1; }

}  // namespace

DebugClient* debugConnectClient(const char* name, uint32_t owner) {
  DEBUG_LOG("Connect client %s", name ? name : "NULL");
  if (!name || g_debug.lock == 0) return nullptr;
  debugLock();
  DebugClient* client = nullptr;
  if (kolistIsEmpty(&g_debug.clients)) {
    client = createClient(name, owner);
    if (client) kolistInsertPrev(kolistEnd(&g_debug.clients), &client->node);
  }
  debugUnlock();
  return client;
}

void debugDisconnectClient(DebugClient* client) {
  DEBUG_LOG("Disconnect client %s", client ? client->name : "NULL");
  if (!client) return;
  debugLock();
  // The event handlers walk this list under the same lock, so once the lock is released they can
  // no longer find the client destroyed below.
  kolistDelete(&client->node);
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_debug.breakpoints)); n;) {
    // Fetched now because the node is freed before the pass ends.
    kolistNode* next = kolistNext(n);
    DebugBreakpoint* bp = reinterpret_cast<DebugBreakpoint*>(n);
    setOpcode(bp->address, bp->savedByte);
    kolistDelete(n);
    std::free(bp);
    n = next;
  }
  debugUnlock();
  destroyClient(client);
}

int debugReceiveMessage(DebugClient* client, DebugMessage* message, uint32_t timeoutUs) {
  if (!client || !message) return 1;
  return fifoResult(RtkReadFifo(client->queue, message, sizeof *message, timeoutUs));
}

int debugSendMessage(DebugClient* client, const DebugMessage* message, uint32_t timeoutUs) {
  DEBUG_LOG("Send debug message Timeout: %lu", static_cast<unsigned long>(timeoutUs));
  if (!client || !message) return 1;
  return fifoResult(RtkWriteFifo(client->queue, message, sizeof *message, timeoutUs));
}
