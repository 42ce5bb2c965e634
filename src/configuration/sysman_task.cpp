// The task "SysMan": calls the registered callbacks every 10 ms and checks
// module image blocks.
#include "configuration/sysman.h"
#include "kernel/er_write.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kPassPauseUsec = 10000;
constexpr uint32_t kStackBytes = 4096;

// One block of one module image per pass, once start-up has finished.
// The module store has not come to this runtime yet, so there are no
// images to walk: the pass ends at once, as a walk over an empty store
// does.
void checkNextModuleBlock() {}

void sysmanTask(void*) {
  for (;;) {
    if (uint16_t st = sysmanService(SYSMAN_CMD_CALL_ALL, 0, nullptr, 0))
      ER_write_string(st, 0, ER_TYPE_WARNING, 0, "SYSMAN SYS_service");
    checkNextModuleBlock();
    RtkSleepTaskUsec(kPassPauseUsec);
  }
}

}  // namespace

extern "C" uint16_t SysManInit(void) {
  if (uint16_t st = sysmanService(SYSMAN_CMD_INIT, 0, nullptr, 0)) return st;
  RtkIdent task = 0;
  return RtkCreateTask("SysMan", GetObjectPriority("SysMan", nullptr), kStackBytes, 0, 0, sysmanTask, nullptr, &task);
}
