#pragma once
// XML pull reader. The whole reader (context, read-ahead cache, stack of
// open element names and the text being returned) lives in one buffer the
// caller supplies; nothing allocates and nothing locks, so a reader belongs
// to one task at a time. Input is pulled through a read callback in blocks
// of up to 1024 bytes (one byte at a time for buffers of 408 bytes or less).
// The buffer size bounds the longest path of element names and the longest
// attribute value piece; content of any length is streamed in pieces.
//
// Checks well-formedness (matching end tags, characters, names, quoting,
// references) but has no DTD support, no namespaces and knows only the five
// predefined entities. Input after the root element's end tag is never read.
//
// Every text handed out points into the buffer and is zero-terminated: an
// element name stays valid until its element is closed, every other text
// until the next call. Operations answer a length (> 0), 0 for "nothing
// more here" or -1 on error; after an error every operation answers -1.
#include <stdint.h>

#include "kernel/base/kobuf.h"

typedef struct koxmlReader koxmlReader;

// Delivers up to `count` input bytes into `dst`; an answer below 1 ends the
// input.
typedef int32_t (*koxmlReadFn)(void* arg, void* dst, int32_t count);
// A piece reader for koxmlReadAll: koxmlElText or koxmlAttrText.
typedef int (*koxmlPieceFn)(koxmlReader* reader, const char** text);

enum {
  KOXML_MIN_BUFFER = 88,
  // koxmlInitOption: bits 0-3 storage, bits 4-7 default decoder, bit 8.
  KOXML_OPT_STORE_UTF8 = 0x00,
  KOXML_OPT_STORE_8BIT = 0x01,
  KOXML_OPT_DEFAULT_UTF8 = 0x00,
  KOXML_OPT_DEFAULT_8BIT = 0x10,
  KOXML_OPT_NO_POSITION = 0x100,
  // Kinds of koxmlElContent.
  KOXML_TEXT = 1,
  KOXML_COMMENT = 2,
  KOXML_CDATA = 3,
  KOXML_PI = 4,
};

#ifdef __cplusplus
extern "C" {
#endif

// The reader placed at the start of `buffer` (moved up to the next 4-byte
// boundary when the buffer is not aligned), or null when the callback or
// buffer is null, fewer than 88 usable bytes remain or the options are
// refused. koxmlInit stores 8-bit characters, decodes documents without a
// byte-order mark or encoding declaration as 8-bit and tracks positions.
koxmlReader* koxmlInit(koxmlReadFn read, void* arg, void* buffer, uint32_t size);
koxmlReader* koxmlInitOption(koxmlReadFn read, void* arg, void* buffer, uint32_t size, uint32_t options);
int koxmlDestroy(koxmlReader* reader);

// Opens the next child of the current element (the root on the first
// call); skips whatever of the current element was not read before it.
int koxmlElOpenNext(koxmlReader* reader, const char** name);
// Closes the current element, skipping the rest of it and its subtree.
int koxmlElClose(koxmlReader* reader);
int koxmlAttrNext(koxmlReader* reader, const char** name);
int koxmlAttrText(koxmlReader* reader, const char** value);
// Text and CDATA of the current element up to its next child or its end.
int koxmlElText(koxmlReader* reader, const char** text);
// The next piece of content; `kind` is one of KOXML_TEXT .. KOXML_PI.
int koxmlElContent(koxmlReader* reader, const char** text, int* kind);
// 1 when the piece last returned was cut at the end of the text area.
int koxmlMoreElContentAvailable(koxmlReader* reader);
// Line and column of the parse position (where reading stopped after an
// error; the first character of a line is column 1); -1 in the error state.
int koxmlState(koxmlReader* reader, int* line, int* column);
// Appends every piece `piece` answers to `out` until it answers 0 or less,
// then zero-terminates `out`: 0, or -1 when the reader failed or `out`
// could not grow (what was appended stays).
int koxmlReadAll(koxmlReader* reader, kobuf* out, koxmlPieceFn piece);

#ifdef __cplusplus
}
#endif
