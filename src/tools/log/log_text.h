#pragma once
// The parts of a printed logbook line. Everything read from a record is
// outside input: texts are escaped so that one record stays one line and
// no control character reaches the terminal, binary data is shown as hex
// up to a cap, and an argument blob is decoded with the logger's own
// decoder, never read past its length.
#include <stdint.h>

#include <span>
#include <string>
#include <string_view>

// Binary data beyond this many bytes is left out of a line; its length is
// still shown.
#define LOG_HEX_CAP 32u

// Appends `text` between double quotes: '"' and '\' escaped with '\', tab,
// newline and carriage return as \t \n \r, other bytes below 0x20 and 0x7F
// as \xNN. Bytes from 0x80 on pass (UTF-8 text).
void logAppendQuoted(std::string* out, std::string_view text);
// The same escapes without the quotes, for names and paths.
std::string logEscaped(std::string_view text);

// Appends "N bytes: xx xx ..." with at most LOG_HEX_CAP bytes, and " ..."
// when more followed.
void logAppendHex(std::string* out, std::span<const uint8_t> bytes);

// Appends the values of a format-2 argument blob, ", " between them:
// integers in decimal, floating-point values in their shortest exact form,
// characters and strings quoted, a quantity as its value followed by
// "unit N" (and "table 0xK" when its unit table is named). Where the
// decodable part ends before the end byte (an element the decoder does
// not take, a truncated buffer) the bytes left are appended as "rest "
// and hex.
void logAppendBlob(std::string* out, std::span<const uint8_t> blob);

// "YYYY-MM-DD hh:mm:ss.mmm" of UTC seconds since 1970 and nanoseconds
// (the milliseconds have more digits only in damaged data).
void logAppendTime(std::string* out, uint32_t seconds, uint32_t nanoseconds);
