#pragma once
// Text to value: booleans, hexadecimal byte strings and unsigned 64-bit
// numbers. No state, no locks; errno is never touched.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// "true"/"1" store 1, "false"/"0" store 0 (words in any case), answer 0.
// Any other text (or a null argument) answers 1 and leaves *value alone.
int kostrParseBool(const char* text, uint8_t* value);

// Pairs of hexadecimal digits to bytes. The text length must be even and
// *count (the room of `bytes`) at least half of it; then *count becomes
// the number of bytes and the answer is 0. Answers 1 for a null argument,
// an odd length or too little room. A pair that is not two digits gives
// the value of its leading digits (0 when there are none).
int kostrHexToBytes(const char* text, uint8_t* bytes, uint32_t* count);

// As the C library's strtoull: leading white space, an optional sign ("-"
// negates modulo 2^64), a "0x"/"0X" prefix for base 0 or 16 when a
// hexadecimal digit follows it, base 0 meaning 16 after that prefix, 8
// after a leading 0, else 10; bases 2 to 36. Overflow answers all ones,
// not negated. *end (when given) goes behind the last digit, or to `text`
// when there was no digit or the base is invalid (the answer is then 0).
uint64_t kostrtoull(const char* text, char** end, int base);

#ifdef __cplusplus
}
#endif
