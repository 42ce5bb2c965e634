// One idle slice: lower the taking-part classes and the init/exit
// request, let the filler run, and restore everything at its end.
#include "cyclicsystem/tc.h"
#include "cyclicsystem/tcidle_int.h"
#include "cyclicsystem/tcie.h"
#include "kernel/rtk_task.h"

void tcIdleSliceBegin(TcIdleGen* gen) {
  gen->active = 1;
  RtkResumeTask(gen->fillerTask);
  ieIdleBegin();
  for (TcRecord* tc = tcGetFirst(); tc != nullptr; tc = tcGetNext(tc))
    if (tc->started && tc->idlePriority != 0 && tc->cyclicTask != 0) RtkSetTaskPriority(tc->cyclicTask, tc->idlePriority);
}

void tcIdleSliceEnd(TcIdleGen* gen) {
  RtkSuspendTask(gen->fillerTask);
  ieIdleEnd();
  for (TcRecord* tc = tcGetFirst(); tc != nullptr; tc = tcGetNext(tc))
    if (tc->started && tc->priority != 0 && tc->cyclicTask != 0) RtkSetTaskPriority(tc->cyclicTask, tc->priority);
  gen->active = 0;
}
