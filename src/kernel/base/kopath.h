#pragma once
// Building and cleaning file paths in caller buffers with a chosen
// delimiter. Every function takes the buffer size and fails rather than
// write past it; texts are zero-terminated. No state, no locks.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the pieces (a null-terminated list of texts) with `delimiter` into
// the buffer, which starts empty. The delimiter goes between two pieces
// unless the text so far ends with it. Answers the length, or -1 when the
// whole would not fit (the buffer then holds the pieces that did) or the
// buffer is missing. A null first piece gives the empty text and 0.
int koPathBuild(char* buffer, uint32_t size, char delimiter, const char* piece, ...);
// The same, continuing the text already in the buffer.
int koPathBuildAppend(char* buffer, uint32_t size, char delimiter, const char* piece, ...);
// Appends the delimiter unless the text ends with it (an empty text stays
// empty); null when the text and delimiter would not fit.
char* koPathAppendDelimiter(char* buffer, uint32_t size, char delimiter);
// Splits the text (at most 255 characters) at every "\" and "/", drops
// empty pieces and joins the rest with `delimiter`; null when too long.
char* koPathRebuild(char* buffer, uint32_t size, char delimiter);
// Removes the last path element: "a/b" and "a/b/" become "a", a text
// without a delimiter becomes empty. Answers the buffer.
char* koPathCutLast(char* buffer, char delimiter);
// Copies source to target with "\" turned into "/", runs of "/" collapsed,
// double quotes dropped and trailing "/" removed. 0, or -1 for a missing
// argument or a source of `size` characters or more. Source and target
// may be the same buffer.
int koPathNormalize(const char* source, char* target, uint32_t size);

#ifdef __cplusplus
}
#endif
