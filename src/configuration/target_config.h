#pragma once
// The target configuration: "targetConfig.txt" in the runtime's root
// directory, "name = value" lines that switch diagnostic features of the
// simulator on and size them. Other subsystems look entries up by name
// (case ignored); known entries and their defaults belong to their
// readers: "sramProfiling" (no), "sramProfilingEntries" (10000),
// "NvNmiFlushComplete" (100), "debugLog", "exceptTrace" (no),
// "exceptTraceFileMode", "exceptTraceFileDevice", "gdbTaskList".
//
// No lock: the file is read during start-up by one task (before the
// registry exists, and again when the debug log starts) and only looked up
// afterwards. Entries live until the process ends; a look-up walks the
// list (a handful of entries).
#include <stdbool.h>
#include <stdint.h>

#define TARGET_CONFIG_FILE "targetConfig.txt"

#ifdef __cplusplus
extern "C" {
#endif

// Reads the file on top of the entries already read: a name met again
// takes the later value. A missing or malformed file is no error; until
// one read has succeeded every look-up answers its default.
void targetConfigLoad(void);
// True when the entry's value is "yes" (case ignored), false for any other
// value; the default when not loaded or the entry has no value.
bool targetConfigGetBool(const char* name, bool defaultValue);
// The value as a decimal number; the default when not loaded or the entry
// has no value.
int32_t targetConfigGetLong(const char* name, int32_t defaultValue);
// The entry's text, owned by the list; null when not loaded or absent.
const char* targetConfigGetString(const char* name);

#ifdef __cplusplus
}
#endif
