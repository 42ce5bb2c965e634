#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks) for
// binary values carried in configuration and service texts. Stateless; no
// allocation, no locks. Answers 1 on success and 0 on failure.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the text and a terminating zero. *size holds the buffer's size
// on entry: below 4 * ceil(length / 3) + 1 nothing is written, *size gets
// the size needed and 0 is answered; otherwise *size gets the number of
// characters written (without the zero).
int base64_encode(char* output, size_t* size, const void* data, size_t length);

// Characters outside the alphabet (line breaks, white space) are skipped.
// *size holds the buffer's size on entry and gets the number of bytes
// stored. 0 for a malformed text (a group left open at the end, a third
// "=" in a group, a letter after "=") or a group that would not fit; bytes
// of earlier groups may then be stored, never any beyond *size.
int base64_decode(void* output, size_t* size, const char* text, size_t length);

#ifdef __cplusplus
}
#endif
