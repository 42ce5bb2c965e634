#pragma once
// XML writer: builds a document in one output buffer that grows by
// doubling through the caller's allocation callbacks, or streams it to a
// flush callback after every operation. Writes the declaration, start,
// end and empty-element tags indented by one tab per open element on lines
// ended by CR LF, escaped text and attribute values, numeric attributes
// and arrays, CDATA sections, comments and processing instructions; all
// text must be UTF-8 (text that is not is taken as Latin-1 and converted)
// made of valid XML characters.
//
// Costs: the writer record (about 0.7 KiB) and the output buffer; up to 16
// attributes per tag are queued without allocation, each further one
// allocates an entry. One task per writer, no lock.
//
// Every operation answers 0, or -1 once an error is set; the first error
// (out of memory, or text that cannot be written as XML) is final and
// koxmlWrDocEnd answers -1 for the document.
#include <stdint.h>

typedef struct koxmlWriter koxmlWriter;

typedef void* (*koxmlWrAllocFn)(uint32_t size);
typedef void (*koxmlWrFreeFn)(void* memory);
typedef void (*koxmlWrFlushFn)(const char* data, uint32_t length, void* arg);

enum {
  KOXMLWR_ERR_MEMORY = 0x01,
  KOXMLWR_ERR_TEXT = 0x02,
};

#ifdef __cplusplus
extern "C" {
#endif

int koxmlWrDocBegin(koxmlWrAllocFn alloc, koxmlWrFreeFn free, koxmlWriter** writer);
// Hands the zero-terminated output (release it with the free callback) to
// the caller and frees the writer. With a flush callback, or after an
// error, the output is freed instead and `buffer` and `length` are left.
int koxmlWrDocEnd(koxmlWriter* writer, char** buffer, uint32_t* length);
int koxmlWrGetDataPtr(koxmlWriter* writer, char** buffer, uint32_t* length);
int koxmlWrGetLength(koxmlWriter* writer, uint32_t* length);
// Cuts the output back to `length` (no more than it holds).
int koxmlWrSetLength(koxmlWriter* writer, uint32_t length);
int koxmlWrSetFlushCallback(koxmlWriter* writer, koxmlWrFlushFn flush, void* arg);

// `attrText` is written verbatim into the start tag; `text` is escaped.
int koxmlWrTag(koxmlWriter* writer, const char* name, const char* attrText, const char* text);
int koxmlWrTagBegin(koxmlWriter* writer, const char* name, const char* attrText, const char* text);
int koxmlWrTagEnd(koxmlWriter* writer, const char* name);
int koxmlWrTagText(koxmlWriter* writer, const char* text);
int koxmlWrTagCData(koxmlWriter* writer, const char* name, const char* data, uint32_t length);
int koxmlWrTagComment(koxmlWriter* writer, const char* text);
int koxmlWrTagPI(koxmlWriter* writer, const char* target, const char* data, uint32_t length);

// Queued for the next tag. Text values and arrays (count above 1) are
// referenced and must stay valid until then; single numbers are copied.
int koxmlWrAttrText(koxmlWriter* writer, const char* name, const char* text);
int koxmlWrAttrZ32(koxmlWriter* writer, const char* name, int32_t value);
int koxmlWrAttrZ64(koxmlWriter* writer, const char* name, int64_t value);
int koxmlWrAttrZxx(koxmlWriter* writer, const char* name, const void* values, uint32_t elementSize, uint32_t count);
int koxmlWrAttrFloat(koxmlWriter* writer, const char* name, float value);
int koxmlWrAttrDouble(koxmlWriter* writer, const char* name, double value);
int koxmlWrAttrReal(koxmlWriter* writer, const char* name, const void* values, uint32_t elementSize, uint32_t count);

// Replaces in place every character below 0x80 that is not a valid XML
// character by `replacement`, up to `maxLength` bytes or the terminator;
// answers the number of bytes examined.
uint32_t kostrReplaceNonPrint(char* text, uint32_t maxLength, char replacement);
// 1 (also stored in `flag` when given) for a code point the XML texts may
// hold, else 0.
int koxmlIsValidChar(uint32_t codePoint, int* flag);

#ifdef __cplusplus
}
#endif
