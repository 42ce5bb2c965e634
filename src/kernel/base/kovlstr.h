#pragma once
// Packed names: the 8-byte form in which module headers and the online
// protocols carry object names of up to 10 characters. Stateless.
//
// Packed name (8 bytes, one big-endian 64-bit value, most significant bit
// first):
//   bits   meaning
//   0-3    number of characters, 0-10 (so byte 0 is at most 0xAF)
//   4-63   ten 6-bit character codes, first character first; unused ones 0
// Codes: "0"-"9" 0-9, "A"-"Z" 10-35, "a"-"z" 36-61, "_" 62, "$" 63.
#include <stdint.h>
#include <stddef.h>

#define VLSTR_SIZE 8
#define VLSTR_MAX_CHARS 10

enum {
  VLSTR_E_CHARACTER = 9002,  // a character that has no 6-bit code
  VLSTR_E_NAME = 9011,       // empty name, or a packed name of more than 10 characters
};

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the text (after its first "::", when it has one) holds 1 to 10
// letters, digits, "_" or "$" before its end or a space; else 0.
int vlstrIsAsciiNameValid(const char* text);
// Packs the characters before the first space or the end, at most 10 (the
// rest is ignored) into `packed`, which is zeroed first. 0, VLSTR_E_NAME
// for an empty text (or null arguments), VLSTR_E_CHARACTER for a
// character without a code.
uint16_t conv_asc2vlstr(const char* text, uint8_t* packed);
// Unpacks into `text` (11 bytes) and terminates; 0, or VLSTR_E_NAME when
// byte 0 is above 0xAF (or for null arguments).
uint16_t conv_vlstr2asc(const uint8_t* packed, char* text);
// The same into `size` bytes, cut (and terminated) to fit.
uint16_t conv_vlstr2asc_n(const uint8_t* packed, char* text, size_t size);

#ifdef __cplusplus
}
#endif
