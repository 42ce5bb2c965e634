#pragma once
// Inside the debug log: the component record, the output table and the
// queue of the task "DebugLog". Not for writers of lines.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "diagnostics/debuglog/debuglog.h"
#include "host/host_mutex.h"

// The longest line handed to an output, without its terminator.
inline constexpr uint32_t kDebugLogLineMax = 256;

struct DebugLogFile {
  char name[DEBUGLOG_FILE_NAME_MAX + 1];
  FILE* file;
  uint32_t writeOffset;
  uint32_t maxSizeKb;
  // Lines of one component reach its file from any task and from the task
  // "DebugLog"; the lock keeps each line whole.
  HostMutex* lock;
};

struct DebugLogComponent {
  char name[DEBUGLOG_NAME_MAX + 1];
  int32_t level;
  uint32_t output;
  uint32_t formatFlags;
  std::atomic<uint32_t> queuedCount;
  uint8_t synchronous;
  DebugLogFile file;
  uintptr_t logbook;  // 0: the system logbook
};

inline constexpr const char* kDebugLogCritical = "critical";

// Writes one line (no terminator needed beyond `text`'s) to output
// `output` of the component; outputs past the table discard it.
void debugLogOutput(DebugLogComponent* component, uint32_t output, const char* text);
// Synchronous components write at once, the others queue the line.
void debugLogEmit(DebugLogComponent* component, const char* text);
// Closes the component's file (under its lock); the next line opens it.
void debugLogFileClose(DebugLogComponent* component);
// The current size of the named file in the global path, 0 when missing.
uint32_t debugLogFileSize(const char* fileName);

// The queue of asynchronous lines. Create makes its lock and a ring of
// `bytes`; false when either cannot be made.
bool debugLogQueueCreate(uint32_t bytes);
// Queues a line and wakes the task (when there is one); a line that does
// not fit counts as missed.
void debugLogQueuePut(DebugLogComponent* component, const char* text);
// Writes every queued line, then the "packets missed" line when lines
// were missed since the last drain. The task's work on event 1.
void debugLogQueueDrain(void);
// The task that drains; 0 while there is none.
void debugLogQueueSetTask(uint32_t taskIdent);
// Detaches and frees the ring: lines queued afterwards are dropped.
void debugLogQueueDestroy(void);

// Applies the text of a "debugLog" target configuration entry and switches
// the log on.
void debugLogApplyConfigText(const char* text);
// Reads the numbers of the configuration texts: decimal, hexadecimal after
// "0x", octal after "0".
int32_t debugLogParseNumber(const char* text);
// The output of a destination word ("console", "eventLog", "file"), -1
// for any other word.
int32_t debugLogDestinationOutput(const char* word);
