// The task "NvFlushHandler": writes marked blocks and requested callback
// flushes in the background, until the shutdown stops it.
#include <new>

#include "kernel/base/kolist.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "nvmem/nvblock/nvblock_int.h"
#include "nvmem/nvblock/nvflush_int.h"

namespace {

constexpr char kTaskName[] = "NvFlushHandler";
constexpr uint32_t kExtraStackBytes = 8192;
// The kernel takes base plus extra stack; the base is that of the other
// runtime tasks.
constexpr uint32_t kBaseStackBytes = 16384;

// links has to stay the first member: the list hands out kolistNode pointers, and they are cast
// straight back to ExitCallback.
struct ExitCallback {
  kolistNode links;
  void (*function)(void*);
  void* argument;
};

std::atomic<RtkIdent> g_task;
RtkIdent g_done;  // released when the handler ends
kolistHead g_exits;
RtkIdent g_exitCs;

void handler(void*) {
  for (;;) {
    uint16_t bits = 0;
    if (RtkReceiveTaskEvent(0, NVFL_EVENT_FLUSH | NVFL_EVENT_EXIT, 0, RTK_WAIT_FOREVER, &bits) != 0) break;
    // The exit bit wins when both bits arrive together: the callbacks are served once more, then
    // the loop ends without a pass over the pending blocks.
    if (bits & NVFL_EVENT_EXIT) {
      nvFlushCallbackPass();
      break;
    }
    nvFlushCallbackPass();
    if (NvFlushAllPending(NV_FLUSH_PENDING) != 0) break;
  }
  // The exit callbacks run on the handler's own task and before g_done is released, so NvApiExit,
  // which waits for g_done, deletes the task after they have finished.
  nvFlushRunExitCallbacks();
  RtkReleaseSemaphore(g_done);
}

}  // namespace

bool nvFlushWake(uint16_t bits) {
  RtkIdent task = g_task.load();
  return task != 0 && RtkSendTaskEvent(task, bits) == 0;
}

void nvFlushRunExitCallbacks() {
  for (;;) {
    // The lock covers just the unlinking. The callback runs outside it and may register another
    // one, which this loop then picks up.
    RtkEnterCriticalSection(g_exitCs);
    auto* e = reinterpret_cast<ExitCallback*>(kolistDeleteFirst(&g_exits));
    RtkLeaveCriticalSection(g_exitCs);
    if (!e) return;
    e->function(e->argument);
    delete e;
  }
}

uint16_t nvFlushHandlerStart() {
  kolistHeadInit(&g_exits);
  if (RtkCreateCriticalSection(nullptr, &g_exitCs) != 0) return NV_E_INIT;
  if (RtkCreateSemaphoreEx(nullptr, 0, 1, &g_done) != 0) {
    RtkDeleteCriticalSection(g_exitCs);
    g_exitCs = 0;
    return NV_E_INIT;
  }
  uint8_t notFound = 0;
  RtkIdent task = 0;
  if (RtkCreateTask(kTaskName, GetObjectPriority(kTaskName, &notFound), kBaseStackBytes, kExtraStackBytes, 0, handler,
                    nullptr, &task) != 0) {
    RtkDeleteSemaphore(g_done);
    RtkDeleteCriticalSection(g_exitCs);
    g_done = g_exitCs = 0;
    return NV_E_INIT;
  }
  // Published last, once creation has succeeded; until then nvFlushWake finds 0 and answers false.
  g_task.store(task);
  return 0;
}

extern "C" {

void NvApiExit(void) {
  // The exchange hands the task to one caller at most: a second call finds 0 and does not wait,
  // and later wakes answer false.
  RtkIdent task = g_task.exchange(0);
  if (task != 0 && RtkSendTaskEvent(task, NVFL_EVENT_EXIT) == 0) {
    RtkAcquireSemaphore(g_done, RTK_WAIT_FOREVER);
    RtkDeleteTask(task);
  }
  if (g_done) RtkDeleteSemaphore(g_done);
  g_done = 0;
}

bool NvRegisterMemTypeDevice(void (*function)(void* argument), void* argument) {
  // g_exitCs is 0 until nvFlushHandlerStart has set up the list and its lock, so an earlier
  // registration is refused.
  if (!function || !g_exitCs) return false;
  auto* e = new (std::nothrow) ExitCallback{};
  if (!e) return false;
  kolistNodeInit(&e->links);
  e->function = function;
  e->argument = argument;
  NvCsGuard cs(g_exitCs);
  kolistInsertPrev(kolistEnd(&g_exits), &e->links);
  return true;
}

}  // extern "C"
