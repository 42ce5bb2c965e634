#pragma once
// Bounded string functions. Every writer takes the destination's size and
// never writes past it; every result that fits is zero-terminated. Null
// texts count as empty where a length is answered. No state, no locks.
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Length of `text`, at most `maximum`; 0 for a null text.
size_t kostrnlen(const char* text, size_t maximum);
// Copies at most size - 1 characters and terminates (size > 0); answers
// the source's length, so an answer >= size means it was cut.
size_t kostrlcpy(char* destination, const char* source, size_t size);
// Appends without letting the whole exceed size - 1 characters; answers
// the length it tried to make (destination length bounded by size, plus
// the source length). A destination without a terminator within size is
// left as it is.
size_t kostrlcat(char* destination, const char* source, size_t size);
// In place with the C library's mapping; answer the text (null for null).
char* kostrToLower(char* text);
char* kostrToUpper(char* text);
// Case-insensitive order: the difference of the lower-cased characters
// (as unsigned bytes) at the first difference; where one text ends, the
// difference of the two characters there; 0 when equal.
int kostrcasecmp(const char* a, const char* b);
// True when the text `reference` points to is empty (or there is none).
bool kostrRefIsEmpty(const char* const* reference);

#ifdef __cplusplus
}
#endif
