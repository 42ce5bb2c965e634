#pragma once
// Inside of the XML pull reader: the context the reader places at the
// start of the caller's buffer, and the functions its source files share.
// Not for users of the reader (they see koxml_reader.h only).
//
// Buffer:  [ koxmlReader 80 | read-ahead cache 0/44/140/1036 | text area ]
// The text area holds the names of the open elements (zero-terminated,
// outermost first) followed by the text of the current call.
//
// koxmlReader (80 bytes on i386)
//    0  magic           0x584D4C20 ("XML ")
//    4  byteSource      next input byte, direct or through the cache
//    8  read            caller's read callback
//   12  readArg
//   16  state (u8)      parse state, one of the KOXMLR_ states below
//   17  tracking (u8)   1: line and column are counted
//   18  utf8Out (u8)    1: text is stored UTF-8-encoded, 0: as 8-bit
//   19  more (u8)       1: the last piece was cut at the area's end
//   20  ch              current (not yet consumed) character; -1 end of
//                       input, -2 a character that is not valid
//   24  line            from 1
//   28  column          first character of a line is column 1
//   32  decoder         current character decoder
//   36  defaultDecoder   for documents without byte-order mark
//   40  textStart       start of the text area
//   44  elemName        current element's name; null at document level
//   48  text            start of the text of this call
//   52  attrValue       start of the attribute value being read
//   56  writePos
//   60  limit           end of the text area (exclusive)
//   64  cache           null for buffers of 408 bytes or less
//   68  prevCR (u8)     the previous character was a carriage return
//   69  inputEnded (u8) the read callback has ended the input
//   70  pushCount (u8)  bytes of push[] not yet decoded
//   71  flags (u8)      KOXMLR_NEED_SPACE, KOXMLR_PI_TARGET, bracket count
//   72  pending         a resolved reference that did not fit; 0 none
//   76  push[4]         bytes read ahead by encoding detection (a stack)
//
// koxmlCache (12 bytes + capacity)
//    0  fill, 4  pos, 8  capacity, 12  bytes
#include <stddef.h>
#include <stdint.h>

#include "kernel/base/koxml_reader.h"

typedef int32_t (*koxmlrByteFn)(koxmlReader* r);
typedef int32_t (*koxmlrDecodeFn)(koxmlReader* r);

typedef struct koxmlCache {
  uint32_t fill;
  uint32_t pos;
  uint32_t capacity;
  uint8_t bytes[];
} koxmlCache;

struct koxmlReader {
  uint32_t magic;
  koxmlrByteFn byteSource;
  koxmlReadFn read;
  void* readArg;
  uint8_t state;
  uint8_t tracking;
  uint8_t utf8Out;
  uint8_t more;
  int32_t ch;
  int32_t line;
  int32_t column;
  koxmlrDecodeFn decoder;
  koxmlrDecodeFn defaultDecoder;
  char* textStart;
  char* elemName;
  char* text;
  char* attrValue;
  char* writePos;
  char* limit;
  koxmlCache* cache;
  uint8_t prevCR;
  uint8_t inputEnded;
  uint8_t pushCount;
  uint8_t flags;
  int32_t pending;
  uint8_t push[4];
};

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(koxmlReader) == 80, "reader context is 80 bytes on i386");
static_assert(sizeof(void*) != 4 || offsetof(koxmlReader, ch) == 20, "layout");
static_assert(sizeof(void*) != 4 || offsetof(koxmlReader, cache) == 64, "layout");
static_assert(sizeof(void*) != 4 || offsetof(koxmlReader, push) == 76, "layout");
static_assert(sizeof(koxmlCache) == 12, "cache header is three words");
#endif

enum : uint32_t { KOXMLR_MAGIC = 0x584D4C20u };

enum : int32_t { KOXMLR_EOF = -1, KOXMLR_BAD = -2 };

enum : uint8_t {
  KOXMLR_NEED_SPACE = 0x01,     // an attribute value ended: white space must come before the next name
  KOXMLR_PI_TARGET = 0x02,      // still reading a processing instruction's target
  KOXMLR_BRACKETS_SHIFT = 2,    // literal "]" in a row in text (0-2), to refuse "]]>"
  KOXMLR_BRACKETS_MASK = 0x0C,
};

// Parse states kept in the context between calls and while a call runs
// (the numbers show in dumps; 9, 11, 13 and 17 pass within one step and
// have no name here).
enum : uint8_t {
  KOXMLR_START = 0,
  KOXMLR_PROLOG = 1,
  KOXMLR_MARKUP = 2,
  KOXMLR_END_TAG = 3,
  KOXMLR_DECL = 4,
  KOXMLR_PI = 5,
  KOXMLR_EL_NAME = 6,
  KOXMLR_BANG = 7,
  KOXMLR_BANG_DASH = 8,
  KOXMLR_TEXT = 10,
  KOXMLR_BANG_BRACKET = 12,
  KOXMLR_CDATA_TEXT = 14,
  KOXMLR_CDATA_BRACKET = 15,
  KOXMLR_CDATA_BRACKET2 = 16,
  KOXMLR_CONTENT = 18,
  KOXMLR_EL_END = 19,
  KOXMLR_IN_TAG = 20,
  KOXMLR_DOC_END = 22,
  KOXMLR_ATTR_NAME = 23,
  KOXMLR_ATTR_EQ = 24,
  KOXMLR_ATTR_SPACE = 25,
  KOXMLR_ATTR_DQ = 26,
  KOXMLR_ATTR_SQ = 27,
  KOXMLR_COMMENT_TEXT = 28,
  KOXMLR_COMMENT_DASH = 29,
  KOXMLR_COMMENT_DASH2 = 30,
  KOXMLR_PI_TEXT = 31,
  KOXMLR_PI_QUEST = 32,
  KOXMLR_ERROR = 33,
};

// Input (koxml_reader_input.cpp).
// Prepares byte source, cache (null for none) and the default decoder.
void koxmlrInitInput(koxmlReader* r, koxmlCache* cache, uint32_t cacheCapacity, bool defaultUtf8);
// Consumes ch and reads the next character, counting the position.
void koxmlrAdvance(koxmlReader* r);
// Encoding detection at the document start. Answers KOXMLR_PROLOG (ch is
// the first character), KOXMLR_MARKUP ("<" consumed, ch is the character
// after it) or KOXMLR_ERROR.
uint8_t koxmlrDetect(koxmlReader* r);
// Applies the encoding named in an XML declaration's text.
void koxmlrApplyDeclaration(koxmlReader* r, const char* decl, size_t length);

// Text area (koxml_reader_text.cpp).
enum { KOXMLR_STORED = 0, KOXMLR_FULL = 1, KOXMLR_INVALID = -1 };
// Stores the characters at writePos, all or none, keeping room for the
// terminator; with keep false only checks them.
int koxmlrPut(koxmlReader* r, bool keep, const int32_t* chars, int count);
// Reads a reference (ch is "&") and gives its code point; false when it
// cannot be resolved.
bool koxmlrReference(koxmlReader* r, int32_t* codePoint);
// ch encoded as it would be stored; answers the byte count.
int koxmlrEncode(const koxmlReader* r, int32_t c, uint8_t out[4]);
