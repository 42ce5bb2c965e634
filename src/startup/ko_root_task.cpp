#include "startup/ko_root_task.h"

#include "host/host_semaphore.h"

// Until the start-up sequence exists there is nothing to bring up. The
// task stays parked rather than ending, as a root task that blocks after
// its work does, so that the process keeps its "ROOT" thread for whoever
// watches it.
void KoRootTask(void*) {
  HostSemaphore* never = hostSemCreate(0);
  if (never) hostSemWait(never, kHostWaitForever);
}
