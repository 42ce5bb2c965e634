#pragma once
// The readable exception trace "exctrace.txt" (internal): written when
// "exceptTrace" is yes and "exceptTraceFileDevice" names a directory of
// "targetConfig.txt"; opened with "exceptTraceFileMode" (default "w").
#include "exception/exc_data.h"

#define EXC_TRACE_FILE_NAME "exctrace.txt"

// Nothing when the trace is off or the file cannot be opened.
void excWriteTraceFile(const ExcRecord* record, const ExcData* data);
