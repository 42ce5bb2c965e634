// The dispatch of an exception record by its type. A fatal exception ends
// in excRestartNow; the dispatch returns only when a handler took the
// exception, for a reset record, in diagnosis mode after a processor
// exception, or when a test has swapped the process end.
#include "diagnostics/debuglog/debuglog.h"
#include "diagnostics/profiler/profiler.h"
#include "exception/exc.h"
#include "exception/exc_data.h"
#include "exception/exc_end.h"
#include "exception/exc_codes.h"
#include "exception/exc_profile.h"
#include "kernel/er_write.h"

namespace {

// The profiler keeps what it recorded up to the fault before the restart
// can take it away.
void beginFatal() {
  KoProfilerSystemStop(KOPROFILER_STOP_EXCEPTION);
  excProfileStopStep(KOPROFILER_STOP_STEP_EXCEPTION_BEGIN);
}

int dispatchProcessor(ExcRecord* record) {
  record->code = EXC_CODE_BASE + record->number;
  ExcCallUserHandler(excUserActionOfVector(record->number));
  bool diagnosis = excIsDiagnosisMode();
  if (!diagnosis) excPrepareRestart();
  beginFatal();
  excReport(record, excCollectData(record->threadId, record->priority));
  excProfileStopStep(KOPROFILER_STOP_STEP_EXCEPTION_DONE);
  if (diagnosis) {
    excWriteNoReset(record->code);
    return 0;
  }
  excRestartNow();
  return 0;
}

int dispatchMemory(ExcRecord* record) {
  excPrepareRestart();
  beginFatal();
  if (record->text[0] != '\0')
    ER_write_string(record->code, record->info, ER_TYPE_INFO, 0, record->text);
  else
    excReport(record, excCollectData(record->threadId, record->priority));
  excProfileStopStep(KOPROFILER_STOP_STEP_EXCEPTION_DONE);
  excRestartNow();
  return 0;
}

int dispatchRaised(ExcRecord* record) {
  if (ExcCallUserHandler(record->number)) return 1;
  return dispatchMemory(record);
}

int dispatchReset(ExcRecord* record) { return ExcCallUserHandler(record->number); }

using Dispatch = int (*)(ExcRecord*);
constexpr Dispatch kDispatch[EXC_TYPE_COUNT] = {dispatchProcessor, dispatchRaised, dispatchMemory, dispatchReset};

}  // namespace

extern "C" int excDispatch(ExcRecord* record) {
  if (!record || record->type >= EXC_TYPE_COUNT) {
    debugLog(EXC_DEBUGLOG_COMPONENT, 1, __LINE__, __FILE__, __func__, "exception record of unknown type %u dropped",
             record ? static_cast<unsigned>(record->type) : 0u);
    return 0;
  }
  return kDispatch[record->type](record);
}
