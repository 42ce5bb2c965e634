#include <cstdio>

#include "exception/exc_data.h"
#include "exception/exc_data_record.h"
#include "exception/exc_trace_file.h"
#include "kernel/er_write.h"

namespace {

constexpr uint32_t kGuardBytes = 4096;

// The logbook's binary records are not in this runtime yet: the entry
// carries the code and the record's length, the record itself is built
// and checked so that its writer has only to take it over.
void writeDataRecord(const ExcRecord* record, const ExcData* data) {
  static uint8_t buffer[EXC_DATA_RECORD_MAX];
  size_t length = excBuildDataRecord(record, data, buffer);
  if (length == 0) return;
  char text[96];
  std::snprintf(text, sizeof text, "exception data (%u bytes) pc=0x%08x", static_cast<unsigned>(length),
                static_cast<unsigned>(data->pc));
  ER_write_string(record->code, record->info, ER_TYPE_INFO, 0, text);
}

// The task fields are not collected on this target, so the fault address
// (0) counts as the lowest page of the stack; no task is known as a task
// class task here, so the guard page code of those (6801) does not arise.
uint32_t stackFaultCode(const ExcData* data) {
  uint32_t fault = data->faultAddress;
  if (fault - (data->stackEnd - kGuardBytes) < kGuardBytes) return 6802;
  if (fault - data->stackBottom < kGuardBytes) return 6803;
  return 6804;
}

}  // namespace

extern "C" void excReport(const ExcRecord* record, const ExcData* data) {
  excWriteTraceFile(record, data);
  writeDataRecord(record, data);
  if (record->type == EXC_TYPE_PROCESSOR && record->addressFault)
    ER_write_string(stackFaultCode(data), 0, ER_TYPE_INFO, 0, data->taskName);
}
