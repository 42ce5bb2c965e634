#pragma once
// Legacy error-number entries of the system logbook (ER_write_string).
//
// Until the event logger exists this writes each entry as one line on
// stderr ("warning 2075: clock set: -3600 [sec]"); the event logger takes
// the function over. A hook lets tests capture the entries instead.
#include <stdint.h>

// Entry types: 0 and 1 write an error entry, 2 a warning, 3 information.
enum { ER_TYPE_ERROR = 1, ER_TYPE_WARNING = 2, ER_TYPE_INFO = 3 };

#ifdef __cplusplus
extern "C" {
#endif

// `tag` is four characters held as a big-endian 32-bit value, 0 for none;
// when set it is written before the text, followed by a colon. `text` may
// be null. Answers 0.
int ER_write_string(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text);

// The entry as one line without a line end, e.g.
// "warning 2075: clock set: -3600 [sec]": "<type> <number>", then
// ": <tag>: <text>" (either part may be missing) and " (info 0x...)" when
// info is set. Cut to fit `size`; answers `line`.
char* ER_formatEntry(char* line, uint32_t size, uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag,
                     const char* text);

// Receives every entry in place of the stderr line while installed.
typedef void (*ErWriteHook)(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text);
// Installs `hook` (null restores the stderr line) and gives the one before.
ErWriteHook ER_setWriteHook(ErWriteHook hook);

#ifdef __cplusplus
}
#endif
