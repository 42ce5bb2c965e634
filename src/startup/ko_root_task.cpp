#include "startup/ko_root_task.h"

#include "kernel/target_services.h"
#include "kernel/rtk_task.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/root_steps.h"

void KoRootTask(void*) {
  suTrace(ROOT_TRACE_FILE, 134, "KoRootTask() start");
  size_t count = 0;
  const RootStep* steps = rootSteps(&count);
  // A failing step writes its own error where it has one; the orderly end
  // records kind 1 and never returns.
  if (!rootRunSteps(steps, count, nullptr)) sysFatalStop();
  // The start-up run has no owner yet. Once it exists the root task stays
  // inside it for the life of the process; until then it stays here.
  for (;;) RtkSleepTaskUsec(1000000);
}
