/*
 * Writes a readable text report of one exception to a file whose place and open mode come from the
 * target configuration. excWriteTraceFile decides whether a trace is wanted, builds the path and
 * opens the file; writeReport then prints the header, task, registers, memory dumps and the stack
 * frames. It only formats what ExcData already holds, so the data and its frames must be collected
 * before the call.
 */
#include "exception/exc_trace_file.h"

#include <cstdio>
#include <memory>

#include "configuration/target_config.h"
#include "kernel/base/kopath.h"
#include "kernel/rtk_time.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The label is itself a printf format and must hold exactly one %d, which takes the distance: "
// PC(-%dB)X:" with 16 prints " PC(-16B)X:".
void dumpLine(FILE* file, const char* label, uint32_t distance, const uint8_t* bytes, size_t count) {
  std::fprintf(file, label, static_cast<int>(distance));
  for (size_t i = 0; i < count; ++i) std::fprintf(file, " %02X", bytes[i]);
  std::fputs("\n", file);
}

// An offset of 0 stands for "no module known", and the line is then left out.
void moduleLine(FILE* file, const char* label, const char* name, uint32_t offset) {
  if (offset != 0) std::fprintf(file, "%s\"%s\", Code-Offset: 0x%x\n", label, name, static_cast<unsigned>(offset));
}

void writeReport(FILE* file, const ExcRecord* record, const ExcData* data) {
  RtkRtcTime now = {};
  RtkGetRealTimeClock(&now);
  std::fprintf(file, "\nError=%d %d-%02d-%02d %02d:%02d:%02d:%d:%d ", static_cast<int>(record->code), now.year,
               now.month, now.day, now.hour, now.minute, now.second, now.millisecond, now.microsecond);
  // ExcType is the code less EXC_CODE_BASE, the reverse of the sum backupTask forms, so a code of
  // EXC_CODE_BASE + 14 prints 14.
  std::fprintf(file, "(%s-%s) ExcType=%d pageFaultAddress=0x%08x\n", data->orderNumber, data->swVersion,
               static_cast<int>(record->code - EXC_CODE_BASE), static_cast<unsigned>(data->faultAddress));
  std::fprintf(file, "task=%s taskId=0x%08x rtkPrio=%d stackSize=%d stackBottom=0x%08x stackEnd=0x%08x \n",
               data->taskName, static_cast<unsigned>(data->taskId), static_cast<int>(data->priority),
               static_cast<int>(data->stackSize), static_cast<unsigned>(data->stackBottom),
               static_cast<unsigned>(data->stackEnd));
  const ExcRegisters& r = data->registers;
  std::fprintf(file, "eax=0x%08x ebx=0x%08x ecx=0x%08x edx=0x%08x esi=0x%08x edi=0x%08x eip=0x%08x\n",
               static_cast<unsigned>(r.eax), static_cast<unsigned>(r.ebx), static_cast<unsigned>(r.ecx),
               static_cast<unsigned>(r.edx), static_cast<unsigned>(r.esi), static_cast<unsigned>(r.edi),
               static_cast<unsigned>(r.eip));
  std::fprintf(file, "esp=0x%08x ebp=0x%08x eflags=0x%08x \n", static_cast<unsigned>(r.esp),
               static_cast<unsigned>(r.ebp), static_cast<unsigned>(r.eflags));
  // Each dump is one array printed in two halves: the 16 bytes before the pc and the 16 from it
  // on, then 64 and 64 bytes around esp. The offsets and counts here must match the array sizes in
  // ExcData.
  dumpLine(file, " PC(-%dB)X:", 16, data->pcDump, 16);
  dumpLine(file, " PC(+%dB)X:", 16, data->pcDump + 16, 16);
  dumpLine(file, "ESP(-%dB)X:", 64, data->stackDump, 64);
  dumpLine(file, "ESP(+%dB)X:", 64, data->stackDump + 64, 64);
  // The second bound keeps a frame count that is too large from reading past the array.
  for (uint32_t i = 0; i < data->frameCount && i < EXC_FRAMES_MAX; ++i) {
    const ExcFrame& frame = data->frames[i];
    // The precision limits the read to the field, so a name that fills it without a terminator
    // does no harm.
    std::fprintf(file, "EXCTRACEREC-INFO:     FuncAddr: 0x%x, FuncName: \"%.*s\"\n",
                 static_cast<unsigned>(frame.functionAddress), static_cast<int>(EXC_NAME_SIZE), frame.functionName);
    moduleLine(file, "EXCVLMFUNC-INFO:      VL-Name: ", frame.functionModule, frame.functionModuleOffset);
    moduleLine(file, "EXCVLMPC-INFO:        VL-Name: ", frame.pcModule, frame.pcModuleOffset);
    // A parameter takes at most 12 characters, ", 0x" and eight hex digits, so 14 for each leaves
    // room for the terminator. The text is therefore not cut, and used stays below the buffer
    // size, which the subtraction in the loop relies on.
    char params[EXC_FRAME_PARAMS * 14] = "";
    int used = 0;
    // A frame without parameters leaves the text empty and prints "()".
    for (uint32_t p = 0; p < EXC_FRAME_PARAMS && p < frame.paramCount; ++p)
      used += std::snprintf(params + used, sizeof params - used, "%s0x%x", p ? ", " : "",
                            static_cast<unsigned>(frame.params[p]));
    std::fprintf(file, "PARAMETERS:               ulParamCnt: %d (%s)\n", static_cast<int>(frame.paramCount), params);
    moduleLine(file, "EXCVLMCALLSTACK-INFO: VL-Name: ", frame.callModule, frame.callModuleOffset);
    std::fputs("\n", file);
  }
}

}  // namespace

void excWriteTraceFile(const ExcRecord* record, const ExcData* data) {
  const char* device = targetConfigGetString("exceptTraceFileDevice");
  // The trace is off unless switched on explicitly, and a missing or empty device also means no
  // file.
  if (!targetConfigGetBool("exceptTrace", false) || !device || !*device) return;
  char path[256];
  if (koPathBuild(path, sizeof path, '/', device, EXC_TRACE_FILE_NAME, nullptr) < 0) return;
  const char* mode = targetConfigGetString("exceptTraceFileMode");
  // The default "w" replaces the previous report, while a configured "a" would keep it and append.
  // The smart pointer closes the file on return and does not call fclose when the open failed.
  File file(std::fopen(path, mode && *mode ? mode : "w"), std::fclose);
  if (file) writeReport(file.get(), record, data);
}
