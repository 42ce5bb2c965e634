#pragma once
// Debug log: the developers' trace of the runtime. A line is written when
// the global switch is on and its component is configured with a level at
// or above the line's; level-0 lines always go to the component
// "critical". Each component chooses its output (nothing, the logbook or a
// text file), its line prefix, and whether the caller writes the line or
// hands it to the task "DebugLog".
//
// Configuration comes from the entry "debugLog" of "targetConfig.txt"
// (debugLogInit, debugLogReloadConfig) and from the registry key
// "DEBUGLOG" (debugLogInit2). Configuration calls change the component
// table without a lock: they belong to the start-up, before other tasks
// write lines. Writing lines is safe from any task.
//
// Cost: with the switch off a call costs one test; otherwise a line is
// built in 256-byte buffers on the caller's stack.
#include <stdbool.h>
#include <stdint.h>

// Component outputs.
enum {
  DEBUGLOG_OUT_CONSOLE = 0,  // the line is discarded
  DEBUGLOG_OUT_EVENTLOG = 1,
  DEBUGLOG_OUT_FILE = 2,
  DEBUGLOG_OUT_3 = 3,
  DEBUGLOG_OUT_4 = 4,
  DEBUGLOG_OUT_5 = 5,
};

// Format flags: the line prefix.
#define DEBUGLOG_FMT_TIME 0x1u
#define DEBUGLOG_FMT_COMPONENT 0x2u
#define DEBUGLOG_FMT_POSITION 0x4u

#define DEBUGLOG_NAME_MAX 128
#define DEBUGLOG_FILE_NAME_MAX 132
#define DEBUGLOG_PATH_MAX 124
#define DEBUGLOG_COMPONENTS 256

typedef struct DebugLogComponent DebugLogComponent;

#ifdef __cplusplus
extern "C" {
#endif

void debugLog(const char* component, int32_t level, int32_t line, const char* file, const char* function,
              const char* format, ...) __attribute__((format(printf, 6, 7)));
void debugLogDump(const char* component, int32_t level, const void* address, uint32_t length, int32_t line,
                  const char* file, const char* function);

void debugLogInit(void);
void debugLogInit2(void);
void debugLogReloadConfig(void);
void debugLogTaskStop(void);

void debugLogEnable(void);
void debugLogDisable(void);
bool debugLogIsEnabled(void);

bool debugLogComponentCreate(const char* name);
bool debugLogComponentDelete(const char* name);
DebugLogComponent* debugLogComponentFind(const char* name);

// With a null name these act on every component.
bool debugLogSetLevel(int32_t level, const char* name);
bool debugLogSetOutput(uint32_t output, uint32_t formatFlags, const char* name);
bool debugLogSetOutputConsole(uint32_t formatFlags, const char* name);
bool debugLogSetOutputEventLog(uint32_t formatFlags, const char* name);
bool debugLogSetOutputFile(uint32_t formatFlags, const char* name);
bool debugLogSetOutput3(uint32_t formatFlags, const char* name);
bool debugLogSetOutput5(uint32_t formatFlags, const char* name);
bool debugLogSetOutput4(uint32_t formatFlags, const char* name);
bool debugLogSetSynchronity(uint8_t synchronous, const char* name);
// 1 to DEBUGLOG_FILE_NAME_MAX characters; closes the open file and
// continues at the end of the named file in the global path.
bool debugLogSetFileName(const char* fileName, const char* name);
bool debugLogSetFileMaxSize(uint32_t kilobytes, const char* name);
// The logbook of a predefined index; false when there is none.
bool debugLogSetLogbook(uint32_t logbookIndex, const char* name);

// A path longer than DEBUGLOG_PATH_MAX characters is ignored.
void debugLogSetGlobalPath(const char* path);
const char* debugLogGetGlobalPath(void);

#ifdef __cplusplus
}
#endif
