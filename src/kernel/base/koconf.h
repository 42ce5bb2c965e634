#pragma once
// Reader of line-based "key = value" text files.
//
// Text format:
//   - "#" starts a comment that runs to the end of the physical line;
//   - "key = value": key and value trimmed of white space at both ends;
//     with quote stripping one pair of enclosing double quotes is removed
//     from each; a value that opens a quotation mark and does not close it
//     on its line continues on the next lines, joined without the line
//     breaks;
//   - "[name]": a section line, handed whole (trimmed) to the section
//     callback; without one it ends the parse with -1;
//   - blank and comment-only lines are skipped; any other line is an error.
//
// Cost: one 4096-byte line buffer on the caller's stack per parse; a
// logical line (continuations included) longer than 4095 characters is an
// error. Nothing allocates and nothing locks; the callbacks run on the
// calling task. Every failure answers -1 without a message; callbacks
// already made stay made.
#include <stdint.h>
#include <stdio.h>

#define KOCONF_LINE_BYTES 4096
// koconfParseFileSections flag: remove one pair of enclosing quotes.
#define KOCONF_STRIP_QUOTES 0x1u

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero stops the parse, which then answers -1.
typedef int (*koconfKeyCallback)(void* user, const char* key, const char* value);
typedef int (*koconfSectionCallback)(void* user, const char* section);

// Opens `path` as text, parses it with quote stripping and no section
// callback, closes it. 0 at the end of the file; -1 for a null path or
// callback, a file that cannot be opened, a parse or read error, or a
// callback that stopped.
int koconfParseFile(const char* path, koconfKeyCallback keyCallback, void* user);
// The same on a file the caller opened; the file stays open.
int koconfParseStream(FILE* file, koconfKeyCallback keyCallback, void* user);
// With a section callback (required) and flags 0 or KOCONF_STRIP_QUOTES;
// other flags answer -1.
int koconfParseFileSections(const char* path, koconfKeyCallback keyCallback, koconfSectionCallback sectionCallback,
                            uint32_t flags, void* user);

#ifdef __cplusplus
}
#endif
