#pragma once
// UTF-8 to and from 16-bit and 8-bit text, and a validating walker. All
// texts are zero-terminated; no allocation, no locks, no messages. Outputs
// may be partly written when -1 is answered.
//
// Accepted UTF-8: 00-7F alone; C2-DF, E0-EF and F0-F4 as lead bytes of
// two, three and four bytes, each followed by bytes 80-BF. Every other
// lead byte is invalid. Overlong three- and four-byte forms and encoded
// surrogates are accepted (texts of older writers carry them), so a
// 16-bit text survives encoding and decoding unit for unit.
//
// 16-bit units are in host byte order; buffers need no alignment.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Answers 0 to stop the walk, anything else to go on.
typedef uint8_t (*koutf8Visit)(uint32_t codePoint, void* argument);

// Converts `text` to 16-bit units and a zero unit in `output` (`size`
// bytes); code points above 0xFFFF become a surrogate pair. With `wide`
// answers the length in bytes without the zero unit; without it every
// unit is then narrowed in place to its low 8 bits (zero-terminated) and
// the number of those bytes is answered. The 16-bit form must fit in
// either mode. -1 for invalid UTF-8, a code point above 0x10FFFF (no pair
// can hold it), or too small an output.
int koutf8Decode(const char* text, void* output, size_t size, int wide);

// With `wide`, `text` is 16-bit units, each encoded by itself in one to
// three bytes (a surrogate pair becomes two three-byte sequences); it must
// not overlap `output`. Without it `text` is 8-bit and is first widened
// into `output`, which therefore needs 2 * length + 2 bytes and may be the
// same buffer as `text`. Answers the UTF-8 length without the zero that
// is written after it, or -1 when that does not fit.
int koutf8Encode(const void* text, void* output, size_t size, int wide);

// Calls visit(code point, argument) for each character until it answers
// 0. Answers the byte offset of the character it stopped at, or the text's
// length at its end; -1 at an invalid sequence. A null visit only
// validates.
int koutf8ForEach(const char* text, koutf8Visit visit, void* argument);

#ifdef __cplusplus
}
#endif
