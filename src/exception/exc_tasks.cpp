// The exception tasks: "KoException" takes records from the FIFO and
// dispatches them; "KoException2" stands by, suspended, from the first
// processor exception on, to report and restart when a second exception
// comes while the first is being handled.
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "diagnostics/profiler/profiler.h"
#include "exception/exc.h"
#include "exception/exc_companion.h"
#include "exception/exc_data.h"
#include "exception/exc_end.h"
#include "exception/exc_fifo.h"
#include "exception/exc_pipe_server.h"
#include "exception/exc_profile.h"
#include "kernel/er_write.h"
#include "kernel/rtk_task.h"

namespace {

constexpr uint32_t kTaskStackBytes = 20480;
constexpr uint32_t kWaitFailedEntry = 25203;

// Filled by exceptionTask for each processor exception and read by backupTask, so the report can
// describe that exception after the handling task has run into a second one.
ExcRecord g_first;

void log(int line, const char* function, const char* text) {
  debugLog(EXC_DEBUGLOG_COMPONENT, 1, line, __FILE__, function, "%s", text);
}

// Reports the failure and returns; both callers then wait again, so a failed wait does not end
// either task.
void waitFailed(const char* function) {
  ER_write_string(kWaitFailedEntry, 0, 0, 0, nullptr);
  log(__LINE__, function, "Fatal error waiting for exception");
}

// Created suspended, so it starts waiting on the FIFO only once exceptionTask has resumed it. A
// record arriving here means another exception came up after the one in g_first.
void backupTask(void*) {
  ExcRecord next;
  while (!exceptionWait(&next)) waitFailed("excBackupTask");
  // The record in next serves only as the signal; the report is about g_first. Its code is rebuilt
  // from the exception number, so number 14 gives EXC_CODE_BASE + 14, whatever code the record
  // carried.
  g_first.code = EXC_CODE_BASE + g_first.number;
  excReport(&g_first, excGetData());
  excProfileStopStep(KOPROFILER_STOP_STEP_EXCEPTION_DONE);
  // Diagnosis mode records the code and does not restart from here, while the other modes go to
  // the restart.
  if (excIsDiagnosisMode())
    excWriteNoReset(g_first.code);
  else
    excRestartNow();
  RtkDeleteTask(0);
}

void exceptionTask(void* argument) {
  RtkIdent backup = static_cast<RtkIdent>(reinterpret_cast<uintptr_t>(argument));
  for (;;) {
    ExcRecord record;
    if (!exceptionWait(&record)) {
      waitFailed("excTask");
      continue;
    }
    if (record.type == EXC_TYPE_PROCESSOR) {
      // The copy must come before the resume, because the backup task may run at once and reads
      // g_first without a lock.
      std::memcpy(&g_first, &record, sizeof record);
      RtkResumeTask(backup);
    }
    // Dispatching comes after the resume, so the backup task can already take the next record if
    // this call raises an exception itself or does not return.
    excDispatch(&record);
  }
}

// Both tasks use the priority found under "KoException", so the backup task gets the same one as
// the main task.
uint16_t exceptionPriority() {
  uint8_t notFound = 0;
  return GetObjectPriorityQuiet("KoException", &notFound);
}

}  // namespace

// The FIFO comes first because both tasks read from it. The backup task is created before the main
// one, whose argument is the backup's ident.
extern "C" bool excTasksStartLocal(void) {
  if (excFifoCreate() != 0) {
    log(__LINE__, __func__, "failed to create exception handling task");
    return false;
  }
  RtkIdent backup = 0;
  RtkIdent task = 0;
  if (RtkCreateTask("KoException2", exceptionPriority(), 0, kTaskStackBytes, RTK_TASK_SUSPENDED, backupTask, nullptr,
                    &backup) != 0 ||
      RtkCreateTask("KoException", exceptionPriority(), 0, kTaskStackBytes, 0, exceptionTask,
                    reinterpret_cast<void*>(static_cast<uintptr_t>(backup)), &task) != 0) {
    log(__LINE__, __func__, "failed to create exception handling task");
    return false;
  }
  return true;
}

// exceptionInitOs and the task start in one.
extern "C" bool ExcTasksStart(const char* instanceName) {
  // excTasksStartLocal calls excFifoCreate again at the end of this path, so the start succeeds
  // only if that second call returns 0 too.
  if (excFifoCreate() != 0) {
    log(__LINE__, __func__, "failed to create exception handling task");
    return false;
  }
  if (!excChannelCreate(instanceName)) {
    log(__LINE__, __func__, "failed to create pipe for exception messages");
    return false;
  }
  // The companion process is started before the pipe server, which needs its process id. Each
  // failure returns at once and leaves the earlier steps in place.
  HostPid companion = 0;
  if (!runDebugCompanion(&companion)) {
    log(__LINE__, __func__, "failed to create process ferrantdbg.exe for exception handling");
    return false;
  }
  if (!excPipeServerStart(companion)) {
    log(__LINE__, __func__, "failed to create exception handling task");
    return false;
  }
  return excTasksStartLocal();
}
