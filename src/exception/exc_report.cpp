#include <atomic>
#include <cstdio>

#include "exception/exc_data.h"
#include "exception/exc_data_record.h"
#include "exception/exc_trace_file.h"
#include "kernel/er_write.h"

namespace {

constexpr uint32_t kGuardBytes = 4096;
constexpr uint32_t kDataRecordType = 3;
constexpr uint32_t kDataRecordKind = 254;
constexpr uint32_t kOptionsProcessor = 2;
constexpr uint32_t kOptionsOther = 4;

std::atomic<ExcDataRecordWriter> g_dataWriter{nullptr};

// One exception is reported at a time, so one buffer serves every report.
void writeDataRecord(const ExcRecord* record, const ExcData* data) {
  static uint8_t buffer[EXC_DATA_RECORD_MAX];
  size_t length = excBuildDataRecord(record, data, buffer);
  if (length == 0) return;
  if (ExcDataRecordWriter writer = g_dataWriter.load()) {
    writer(kDataRecordType, record->code, record->type == EXC_TYPE_PROCESSOR ? kOptionsProcessor : kOptionsOther,
           buffer, static_cast<uint32_t>(length), kDataRecordKind);
    return;
  }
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

extern "C" void excSetDataRecordWriter(ExcDataRecordWriter writer) { g_dataWriter = writer; }

extern "C" void excReport(const ExcRecord* record, const ExcData* data) {
  excWriteTraceFile(record, data);
  writeDataRecord(record, data);
  if (record->type == EXC_TYPE_PROCESSOR && record->addressFault)
    ER_write_string(stackFaultCode(data), 0, ER_TYPE_INFO, 0, data->taskName);
}
