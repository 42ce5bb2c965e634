#pragma once
// Parameter texts (ParameterString): items such as /BD=57600 /PA=N /DIRECT
// separated by white space (space, tab, LF, CR, FF, VT). An item is "/",
// a key, and optionally "=" and a value; without "=" it is a flag. Keys are
// case-sensitive and compared over their full length (B does not match
// /BD=1). A value runs from the first non-blank character after "=" to the
// next white space; the quoted reader also takes a value in double quotes.
//
// Items begin only at the start of the text or behind white space, and
// never inside a double-quoted value: a "/" inside a value (/PATH=C:/x) or
// inside quotes (/A="x /B=1") starts no item, so a key cannot be found in
// another item's value.
//
// A value is missing when no item has the key, when the text ends after
// "=" and its blanks, or when what follows looks like the next item: it
// begins with "/" and holds "=" before the next white space, not as its
// second character (/A= /B=1 gives A no value; /A= /=b gives A "/=b").
//
// Cost: every call scans the text once from its start; nothing is changed,
// nothing allocated (but ParseSharedStrParameter's copy), nothing locked.
#include <stdint.h>

#include "kernel/base/kostrpart.h"

#ifdef __cplusplus
extern "C" {
#endif

// The start of the key's value, or for a flag the position right behind
// the key (the end of the text or white space); null when the text or key
// is null or the value is missing.
const char* ParseFindParameter(const char* text, const char* key);

// Hexadecimal after "0x"/"0X" (behind an optional sign), else decimal (010
// is ten); reading stops at the first non-digit; "-" negates modulo 2^32;
// too large gives 4294967295. The default for a missing value, a flag or a
// value without a digit.
uint32_t ParseNumParameter(const char* text, const char* key, uint32_t defaultValue);

// 1 for a flag and for "TRUE"/"true", 0 for "FALSE"/"false" (each followed
// by white space or the end); else a C number (0x hexadecimal, leading 0
// octal) that is not 0. The default (not 0 = 1) for a missing value or one
// without a digit.
uint8_t ParseBoolParameter(const char* text, const char* key, uint32_t defaultValue);

// The value up to the next white space, cut to size - 1 characters and
// terminated; a flag gives the empty text. The buffer is left untouched
// when the value is missing, and for a null buffer or size 0.
void ParseStrParameter(const char* text, const char* key, char* buffer, uint32_t size);

// As ParseStrParameter, but a value that begins with a double quote is
// taken up to the next double quote (or the end), blanks included, without
// the quotes.
void ParseQuotedStrParameter(const char* text, const char* key, char* buffer, uint32_t size);

// The value up to the next white space as a shared string of `part` (the
// caller releases it with kostrpartFree); a flag gives the shared empty
// text. Null when the value is missing or the partition cannot take it.
char* ParseSharedStrParameter(kostrpart* part, const char* text, const char* key);

// 1 when the text is empty or holds a "/" anywhere, else 0 (a plain device
// name such as IF1). A null text answers 0.
uint8_t ParseVerifyQvxStyleParameter(const char* text);

#ifdef __cplusplus
}
#endif
