// The scheduler's job queue: how other tasks get work done in the
// scheduler task, between two passes' notifications. A client holds at
// most one job at a time.
#include <new>

#include "cyclicsystem/sios_state.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "kernel/rtk_task.h"

namespace {

void append(SiosClient* c) {
  c->next = nullptr;
  if (g_sios.jobsLast) g_sios.jobsLast->next = c;
  else g_sios.jobsFirst = c;
  g_sios.jobsLast = c;
  ++g_sios.jobsCount;
}

void prepend(SiosClient* c) {
  c->next = g_sios.jobsFirst;
  g_sios.jobsFirst = c;
  if (!g_sios.jobsLast) g_sios.jobsLast = c;
  ++g_sios.jobsCount;
}

SiosClient* takeFirst() {
  SiosClient* c = g_sios.jobsFirst;
  if (!c) return nullptr;
  g_sios.jobsFirst = c->next;
  if (!g_sios.jobsFirst) g_sios.jobsLast = nullptr;
  --g_sios.jobsCount;
  return c;
}

}  // namespace

extern "C" int32_t siosCreateClient(SiosClient** client) {
  if (!client) return 1;
  *client = nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(SiosClient), 0, &memory) != RTK_OK) return 1;
  auto* c = new (memory) SiosClient();
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &c->doneSem) != RTK_OK) {
    RtkFreeMemory(memory);
    return 1;
  }
  *client = c;
  return 0;
}

extern "C" int32_t siosDeleteClient(SiosClient* client) {
  if (!client) return 0;
  // `busy` clears after the scheduler's last touch of the client.
  while (client->busy.load()) RtkSleepTaskUsec(g_sios.tickUsec);
  RtkDeleteSemaphore(client->doneSem);
  RtkFreeMemory(client);
  return 0;
}

extern "C" uint32_t siosQueueJob(SiosClient* client, SiosJob job, void* argument, uint32_t mode) {
  if (!client) return 1;
  RtkEnterCriticalSection(g_sios.jobsLock);
  if (client->busy.load()) {
    RtkLeaveCriticalSection(g_sios.jobsLock);
    return 1;
  }
  client->operation = job;
  client->arg = argument;
  client->mode = mode;
  client->busy.store(1);
  append(client);
  RtkLeaveCriticalSection(g_sios.jobsLock);
  if (!(mode & SIOS_JOB_ASYNC)) {
    RtkAcquireSemaphore(client->doneSem, RTK_WAIT_FOREVER);
    // The waiter frees the client, not the scheduler: the release was the
    // scheduler's last touch, so the client may be reused or deleted now.
    client->busy.store(0);
  }
  return 0;
}

void siosServeJobs() {
  for (;;) {
    RtkEnterCriticalSection(g_sios.jobsLock);
    SiosClient* c = takeFirst();
    RtkLeaveCriticalSection(g_sios.jobsLock);
    if (!c) return;
    if (c->operation && c->operation(c->arg) != 0) {
      RtkEnterCriticalSection(g_sios.jobsLock);
      prepend(c);
      RtkLeaveCriticalSection(g_sios.jobsLock);
      return;
    }
    if (c->mode & SIOS_JOB_ASYNC) c->busy.store(0);
    else RtkReleaseSemaphore(c->doneSem);
  }
}

bool siosClientHolds(SiosClient* client, SiosJob job) {
  RtkEnterCriticalSection(g_sios.jobsLock);
  bool holds = client->busy.load() && client->operation == job;
  RtkLeaveCriticalSection(g_sios.jobsLock);
  return holds;
}
