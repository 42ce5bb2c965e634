/*
 * Builds exception records and hands them on in one of two ways. Calls that concern the current
 * thread dispatch the record directly and return the dispatcher's result. Calls that name a task
 * first look up its thread id and then pass the record to exceptionRaise, returning a status.
 */
#include <cstring>

#include "exception/exc.h"
#include "exception/exc_profile.h"
#include "host/host_thread.h"
#include "kernel/base/kostr.h"
#include "kernel/rtk_task.h"

namespace {

// Clearing the whole record first gives every field not set below a zero value. A null text leaves
// the text empty, and a long one is cut to the size of the field.
ExcRecord makeRecord(uint32_t type, uint32_t number, uint32_t threadId, uint32_t code, uint32_t info,
                     const char* text) {
  ExcRecord record;
  std::memset(&record, 0, sizeof record);
  record.type = type;
  record.number = number;
  record.threadId = threadId;
  record.priority = -1;
  record.code = code;
  record.info = info;
  if (text) kostrlcpy(record.text, text, sizeof record.text);
  return record;
}

RtkStatus raiseForTask(RtkIdent task, uint32_t type, uint32_t number, uint32_t code, const char* text) {
  uint32_t threadId = 0;
  RtkStatus status = RtkGetTaskInfo(task, nullptr, nullptr, nullptr, nullptr, nullptr, &threadId);
  // When the task's thread id cannot be found, nothing is raised and the caller gets the look-up's
  // status.
  if (status != 0) return status;
  ExcRecord record = makeRecord(type, number, threadId, code, 0, text);
  return exceptionRaise(&record);
}

}  // namespace

extern "C" int ExcThrow(uint32_t number, uint32_t code, uint32_t info, const char* text) {
  ExcRecord record = makeRecord(EXC_TYPE_RAISED, number, hostCurrentThreadId(), code, info, text);
  // The profiler hook sees the record before dispatching, which may not come back to this point.
  excProfileRaise(&record);
  return excDispatch(&record);
}

extern "C" RtkStatus ExcThrowAsync(RtkIdent task, uint32_t number, uint32_t code, const char* text) {
  return raiseForTask(task, EXC_TYPE_RAISED, number, code, text);
}

extern "C" RtkStatus ExcThrowMemory(RtkIdent task, uint32_t code) {
  return raiseForTask(task, EXC_TYPE_MEMORY, 0, code, nullptr);
}

// The reason travels in the record's number field; code and info stay 0.
extern "C" int ExcThrowReset(uint32_t reason) {
  ExcRecord record = makeRecord(EXC_TYPE_RESET, reason, hostCurrentThreadId(), 0, 0, nullptr);
  return excDispatch(&record);
}
