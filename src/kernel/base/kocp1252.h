#pragma once
// Windows code page 1252 to UTF-8, for event texts, reports and the XML
// writer. Stateless; no allocation, no locks.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Converts the zero-terminated `text`: bytes 0x80-0x9F through the
// Windows-1252 table, the five unassigned ones there (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) and all other bytes as the code point of the same value.
// Answers the UTF-8 length without the zero written after it, or -1 when
// that does not fit into `size` bytes (the output may then be partly
// written).
int kocp1252ToUtf8(const char* text, char* output, size_t size);

#ifdef __cplusplus
}
#endif
