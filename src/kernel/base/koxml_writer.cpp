// XML writer: output buffer, escaping and validation, tags, attributes.
#include "kernel/base/koxml_writer.h"

#include <stdio.h>
#include <string.h>

#include "kernel/base/koutf8.h"
#include "kernel/base/koxml_chars.h"

namespace {

enum TagKind : int32_t { TAG_START = 0, TAG_EMPTY = 1, TAG_END = 2 };

enum AttrKind : uint8_t { ATTR_TEXT, ATTR_Z8, ATTR_Z16, ATTR_Z32, ATTR_Z64, ATTR_FLOAT, ATTR_DOUBLE };

// The first 16 attributes of a tag use slots inside the writer; further ones are allocated singly.
enum { kAttrSlots = 16 };

const char kNewline[] = "\r\n";
const uint32_t kNewlineLen = 2;
const char kIndent[] = "\t";
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

}  // namespace

// Node of a circular list of attributes waiting for the next tag. name, and data unless it points
// at inlineValue, refer to the caller's memory, which must stay valid until that tag is written.
struct koxmlWrAttr {
  koxmlWrAttr* next;
  koxmlWrAttr* prev;
  // 1 when the node came from alloc and has to be freed, 0 for one of the writer's slots.
  uint8_t allocated;
  const char* name;
  union {
    int64_t z64;
    double f64;
    uint8_t bytes[8];
  } inlineValue;
  uint32_t count;
  uint8_t kind;
  const void* data;
};

// State of one document. The output is a zero-terminated buffer that grows through the caller's
// allocator. Attributes are queued first and written by the next tag, which also empties the
// queue.
struct koxmlWriter {
  koxmlWrAllocFn alloc;
  koxmlWrFreeFn free;
  int32_t depth;
  int32_t lastTag;
  // Error bits are not cleared again. Once one is set, reserve refuses and the output operations
  // answer -1.
  uint32_t errors;
  koxmlWrFlushFn flush;
  void* flushArg;
  char* out;
  uint32_t length;
  uint32_t capacity;
  // 1 when the next tag goes on a line of its own. Text sets it to 0, because a line break after
  // text would become part of the content.
  uint8_t lineBreakPending;
  koxmlWrAttr slots[kAttrSlots];
  koxmlWrAttr* newest;
  koxmlWrAttr* first;
  uint32_t queued;
};

namespace {

// Gives up the output as a whole, so length and capacity must go to 0 along with the pointer.
void outOfMemory(koxmlWriter* w) {
  if (w->out) w->free(w->out);
  w->out = nullptr;
  w->length = w->capacity = 0;
  w->errors |= KOXMLWR_ERR_MEMORY;
}

// Makes room for `need` more bytes and the terminator behind them.
bool reserve(koxmlWriter* w, uint32_t need) {
  if (w->errors) return false;
  uint64_t want = (uint64_t)w->length + need;
  // The strict comparison keeps the terminator's byte: with capacity 16, length 10 and 6 more
  // bytes, want is 16 and the buffer grows to 32.
  if (want < w->capacity) return true;
  uint64_t capacity = w->capacity ? w->capacity : 16;
  while (capacity <= want) capacity *= 2;
  // The size is computed in 64 bits so that doubling cannot wrap; a result that does not fit the
  // allocator's 32-bit argument counts as out of memory.
  char* grown = capacity > UINT32_MAX ? nullptr : static_cast<char*>(w->alloc((uint32_t)capacity));
  if (!grown) {
    outOfMemory(w);
    return false;
  }
  // The copy below leaves out the terminator, so the zeroed block supplies it. Growing moves the
  // output, and pointers into it taken earlier are stale afterwards.
  memset(grown, 0, (size_t)capacity);
  if (w->out) {
    memcpy(grown, w->out, w->length);
    w->free(w->out);
  }
  w->out = grown;
  w->capacity = (uint32_t)capacity;
  return true;
}

void appendBytes(koxmlWriter* w, const char* data, uint32_t n) {
  if (!reserve(w, n)) return;
  memcpy(w->out + w->length, data, n);
  w->length += n;
  w->out[w->length] = 0;
}

void append(koxmlWriter* w, const char* text) { appendBytes(w, text, (uint32_t)strlen(text)); }

uint8_t isValidVisit(uint32_t codePoint, void*) { return koxmlCharIsValid((int32_t)codePoint) ? 1 : 0; }

// -1 for bytes that are not UTF-8, 0 for a character that is not valid
// XML, 1 when the zero-terminated text is fine.
int checkUtf8(const char* text, uint32_t length) {
  int at = koutf8ForEach(text, isValidVisit, nullptr);
  if (at < 0) return -1;
  return (uint32_t)at == length ? 1 : 0;
}

// The piece written since `start` must be UTF-8 of valid characters; a
// piece that is not UTF-8 is taken as Latin-1 and converted in place.
void checkPiece(koxmlWriter* w, uint32_t start) {
  if (w->errors) return;
  uint32_t n = w->length - start;
  int verdict = checkUtf8(w->out + start, n);
  if (verdict < 0) {
    // Widening happens in the output itself: 2 * n + 2 bytes from start.
    if (!reserve(w, n + 2)) return;
    // The position is kept as an offset because reserve may have moved the buffer. length already
    // counts n bytes, so n + 2 more make up the 2 * n + 2; for n = 5 that is 12 bytes.
    int encoded = koutf8Encode(w->out + start, w->out + start, w->capacity - start, 0);
    if (encoded < 0) {
      w->errors |= KOXMLWR_ERR_TEXT;
      return;
    }
    // Clear what is left of the widened form behind the UTF-8 bytes.
    uint32_t used = start + 2 * n + 2;
    w->length = start + (uint32_t)encoded;
    if (used > w->length) memset(w->out + w->length, 0, used - w->length);
    // Converted text is UTF-8 now but can still hold characters that XML refuses, such as control
    // characters, so it is checked again.
    verdict = checkUtf8(w->out + start, (uint32_t)encoded);
  }
  if (verdict != 1) w->errors |= KOXMLWR_ERR_TEXT;
}

const char* escapeOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return nullptr;
  }
}

// Escaped text; in a name every space becomes "_" (a leading one too, or
// the tag would not be markup any more).
void appendEscaped(koxmlWriter* w, const char* text, bool asName) {
  // The first pass measures and the second writes, so both must agree on the size of each
  // character. "a<b" takes 1 + 4 + 1 = 6 bytes. Turning a space into "_" does not change the size.
  uint64_t size = 0;
  for (const char* p = text; *p; ++p) {
    const char* e = escapeOf(*p);
    size += e ? strlen(e) : 1;
  }
  if (size > UINT32_MAX - 2) {
    outOfMemory(w);
    return;
  }
  if (!reserve(w, (uint32_t)size)) return;
  uint32_t start = w->length;
  char* o = w->out + start;
  for (const char* p = text; *p; ++p) {
    const char* e = escapeOf(*p);
    if (e) {
      size_t n = strlen(e);
      memcpy(o, e, n);
      o += n;
    } else {
      *o++ = asName && *p == ' ' ? '_' : *p;
    }
  }
  w->length += (uint32_t)size;
  w->out[w->length] = 0;
  // Checking after escaping is possible because the escapes replace ASCII with ASCII and leave
  // other bytes alone.
  checkPiece(w, start);
}

template <typename... Args>
void appendFormat(koxmlWriter* w, const char* format, Args... args) {
  // The first call just measures. The second also writes a terminator, for which reserve has kept
  // the byte.
  int n = snprintf(nullptr, 0, format, args...);
  if (n < 0 || !reserve(w, (uint32_t)n)) return;
  snprintf(w->out + w->length, (size_t)(w->capacity - w->length), format, args...);
  w->length += (uint32_t)n;
}

void appendNumber(koxmlWriter* w, uint8_t kind, const void* data, uint32_t index, bool comma) {
  const char* sep = comma ? "," : "";
  switch (kind) {
    case ATTR_Z8:
      appendFormat(w, "%s%ld", sep, (long)static_cast<const int8_t*>(data)[index]);
      break;
    case ATTR_Z16:
      appendFormat(w, "%s%ld", sep, (long)static_cast<const int16_t*>(data)[index]);
      break;
    case ATTR_Z32:
      appendFormat(w, "%s%ld", sep, (long)static_cast<const int32_t*>(data)[index]);
      break;
    case ATTR_Z64:
      appendFormat(w, "%s%lld", sep, (long long)static_cast<const int64_t*>(data)[index]);
      break;
    case ATTR_FLOAT:
      appendFormat(w, "%s%f", sep, (double)static_cast<const float*>(data)[index]);
      break;
    case ATTR_DOUBLE:
      appendFormat(w, "%s%lf", sep, static_cast<const double*>(data)[index]);
      break;
  }
}

void appendAttributes(koxmlWriter* w) {
  koxmlWrAttr* a = w->first;
  // The list is circular and has no null end, so queued has to bound the walk.
  for (uint32_t i = 0; i < w->queued; ++i, a = a->next) {
    append(w, " ");
    appendEscaped(w, a->name, true);
    append(w, "=\"");
    if (a->kind == ATTR_TEXT) {
      appendEscaped(w, static_cast<const char*>(a->data), false);
    } else {
      uint32_t count = a->count ? a->count : 1;
      for (uint32_t k = 0; k < count; ++k) appendNumber(w, a->kind, a->data, k, k > 0);
    }
    append(w, "\"");
  }
}

void releaseAttributes(koxmlWriter* w) {
  koxmlWrAttr* a = w->first;
  for (uint32_t i = 0; i < w->queued; ++i) {
    // next must be read first, since the node is freed or cleared right after.
    koxmlWrAttr* next = a->next;
    if (a->allocated) {
      w->free(a);
    } else {
      memset(a, 0, sizeof *a);
    }
    a = next;
  }
  w->first = w->newest = nullptr;
  w->queued = 0;
}

// Sees just what is still in the buffer; after a flush length is 0 and the answer is false.
bool endsWithNewline(const koxmlWriter* w) {
  return w->length >= kNewlineLen && memcmp(w->out + w->length - kNewlineLen, kNewline, kNewlineLen) == 0;
}

void lineBreak(koxmlWriter* w) {
  // When the output already ends with a line break, neither another one nor the indent is added.
  if (!w->lineBreakPending || endsWithNewline(w)) return;
  append(w, kNewline);
  for (int32_t i = 0; i < w->depth; ++i) append(w, kIndent);
}

// Writes one tag with its attributes. The queue is emptied even when nothing could be written, so
// attributes do not slip into a later tag.
void writeTag(koxmlWriter* w, TagKind kind, const char* name, const char* attrText, const char* text) {
  if (name && !w->errors) {
    lineBreak(w);
    w->lineBreakPending = 1;
    append(w, kind == TAG_END ? "</" : "<");
    appendEscaped(w, name, true);
    // attrText goes out unchanged, so it must already be escaped markup such as a="1". Queued
    // attributes follow it.
    if (attrText) {
      append(w, " ");
      append(w, attrText);
    }
    appendAttributes(w);
    append(w, kind == TAG_EMPTY ? "/>" : ">");
    if (kind == TAG_START && text) {
      appendEscaped(w, text, false);
      // The end tag must follow the text directly, or the line break and indent would become
      // content.
      w->lineBreakPending = 0;
    }
  }
  releaseAttributes(w);
  w->lastTag = kind;
}

// Ends every public output operation: hands the output to the flush
// callback when there is one.
int done(koxmlWriter* w) {
  if (w->errors) return -1;
  // The buffer is reused from its start after each flush, so with a callback it holds the output
  // of a single operation.
  if (w->flush && w->length > 0) {
    w->flush(w->out, w->length, w->flushArg);
    w->length = 0;
    w->out[0] = 0;
  }
  return 0;
}

// Text written unchanged inside markup (CDATA, comment, PI data) must be
// UTF-8 of valid characters and must not contain `terminator`, which
// would end the markup early.
bool rawTextFits(koxmlWriter* w, const char* data, uint32_t length, const char* terminator) {
  // Checked in the free space behind the output, so nothing is written
  // when the check fails.
  if (!reserve(w, length)) return false;
  // scratch begins on the output's terminator. length is not advanced, so the same space serves
  // the real append afterwards.
  char* scratch = w->out + w->length;
  memcpy(scratch, data, length);
  scratch[length] = 0;
  bool fits = checkUtf8(scratch, length) == 1 && !strstr(scratch, terminator);
  // Also restores the terminator, which the copy has overwritten.
  memset(scratch, 0, length);
  if (!fits) w->errors |= KOXMLWR_ERR_TEXT;
  return fits;
}

// Appends a node to the ring: the first one points to itself, later ones go between newest and
// first. data starts out at the node's own inlineValue, which works because nodes stay where they
// are.
koxmlWrAttr* queueAttribute(koxmlWriter* w, const char* name, uint8_t kind) {
  if (!w || w->errors || !name) return nullptr;
  koxmlWrAttr* a;
  if (w->queued < kAttrSlots) {
    a = &w->slots[w->queued];
    a->allocated = 0;
  } else {
    a = static_cast<koxmlWrAttr*>(w->alloc(sizeof(koxmlWrAttr)));
    if (!a) {
      // The attribute would be missing from a document that reports
      // success.
      w->errors |= KOXMLWR_ERR_MEMORY;
      return nullptr;
    }
    memset(a, 0, sizeof *a);
    a->allocated = 1;
  }
  a->name = name;
  a->kind = kind;
  a->count = 1;
  a->data = &a->inlineValue;
  if (!w->first) {
    a->next = a->prev = a;
    w->first = a;
  } else {
    a->prev = w->newest;
    a->next = w->first;
    w->newest->next = a;
    w->first->prev = a;
  }
  w->newest = a;
  w->queued++;
  return a;
}

int queueArray(koxmlWriter* w, const char* name, uint8_t kind, const void* values, uint32_t elementSize,
               uint32_t count) {
  if (!values) return -1;
  koxmlWrAttr* a = queueAttribute(w, name, kind);
  if (!a) return -1;
  // An array is referenced, not copied, and must live until the tag is written. A single value is
  // copied into the node, which lets koxmlWrAttrZ32 and its like pass the address of their own
  // parameter. A count of 0 is treated as 1.
  if (count > 1) {
    a->data = values;
    a->count = count;
  } else {
    memcpy(a->inlineValue.bytes, values, elementSize);
  }
  return 0;
}

}  // namespace

extern "C" {

int koxmlWrDocBegin(koxmlWrAllocFn alloc, koxmlWrFreeFn free, koxmlWriter** writer) {
  if (!alloc || !free || !writer) return -1;
  koxmlWriter* w = static_cast<koxmlWriter*>(alloc(sizeof(koxmlWriter)));
  if (!w) return -1;
  memset(w, 0, sizeof *w);
  w->alloc = alloc;
  w->free = free;
  // Starting from 16, the capacity doubles until it exceeds 93, which gives 128. When this fails
  // there is no output to free, just the writer.
  if (!reserve(w, 93)) {
    free(w);
    return -1;
  }
  append(w, kDeclaration);
  // Puts the first tag on the line after the declaration.
  w->lineBreakPending = 1;
  *writer = w;
  return 0;
}

// Frees the writer whatever the result, so w must not be used afterwards. On success without a
// flush callback the output passes to the caller, who has to release it with the function matching
// the allocator; otherwise it is freed here and *buffer stays untouched.
int koxmlWrDocEnd(koxmlWriter* w, char** buffer, uint32_t* length) {
  if (!w) return -1;
  releaseAttributes(w);
  int result = w->errors ? -1 : 0;
  if (w->flush || w->errors || !buffer || !length) {
    if (w->out) w->free(w->out);
    if (!w->flush && (!buffer || !length)) result = -1;
  } else {
    *buffer = w->out;
    *length = w->length;
  }
  w->free(w);
  return result;
}

// The buffer still belongs to the writer. A later write can move it, so the pointer holds until
// the next output operation.
int koxmlWrGetDataPtr(koxmlWriter* w, char** buffer, uint32_t* length) {
  if (!w || w->flush || w->errors || !buffer || !length) return -1;
  *buffer = w->out;
  *length = w->length;
  return 0;
}

int koxmlWrGetLength(koxmlWriter* w, uint32_t* length) {
  if (!w || w->flush || w->errors || !length) return -1;
  *length = w->length;
  return 0;
}

int koxmlWrSetLength(koxmlWriter* w, uint32_t length) {
  // Growing would hand out bytes that were never written.
  if (!w || w->flush || w->errors || length > w->length) return -1;
  // Takes back output down to an earlier length. Depth, last tag and pending line break stay as
  // they are.
  w->length = length;
  w->out[length] = 0;
  return 0;
}

int koxmlWrSetFlushCallback(koxmlWriter* w, koxmlWrFlushFn flush, void* arg) {
  if (!w || !flush || w->flush || w->errors) return -1;
  w->flush = flush;
  w->flushArg = arg;
  // Delivers what was written so far, the declaration included, right away. The callback can be
  // set once and not replaced.
  return done(w);
}

int koxmlWrTag(koxmlWriter* w, const char* name, const char* attrText, const char* text) {
  if (!w) return -1;
  // Empty text still gives a start and an end tag, while null text gives an empty-element tag.
  // Queued attributes go to the start tag, which clears them before the end tag is written.
  if (text) {
    writeTag(w, TAG_START, name, attrText, text);
    writeTag(w, TAG_END, name, nullptr, nullptr);
  } else {
    writeTag(w, TAG_EMPTY, name, attrText, nullptr);
  }
  return done(w);
}

int koxmlWrTagBegin(koxmlWriter* w, const char* name, const char* attrText, const char* text) {
  if (!w) return -1;
  writeTag(w, TAG_START, name, attrText, text);
  // Raised after the tag is written, and lowered before the end tag in koxmlWrTagEnd, so both
  // stand at the same indent.
  w->depth++;
  return done(w);
}

int koxmlWrTagEnd(koxmlWriter* w, const char* name) {
  if (!w) return -1;
  if (w->depth > 0) w->depth--;
  // No other tag came after the start tag, so the end tag stays on the same line. After a child
  // element lastTag is TAG_END or TAG_EMPTY, and the end tag gets its own line.
  if (w->lastTag == TAG_START) w->lineBreakPending = 0;
  writeTag(w, TAG_END, name, nullptr, nullptr);
  return done(w);
}

int koxmlWrTagText(koxmlWriter* w, const char* text) {
  if (!w) return -1;
  if (text && !w->errors) {
    appendEscaped(w, text, false);
    // A tag after text follows it directly. Queued attributes are not touched and wait for that
    // tag.
    w->lineBreakPending = 0;
  }
  return done(w);
}

int koxmlWrTagCData(koxmlWriter* w, const char* name, const char* data, uint32_t length) {
  if (!w) return -1;
  // Stops at length or at a zero byte, whichever comes first, so data needs no terminator.
  uint32_t n = data ? (uint32_t)strnlen(data, length) : 0;
  // Checked before the start tag, so refused data does not leave a half-written element behind.
  if (!w->errors && rawTextFits(w, data ? data : "", n, "]]>")) {
    if (name) writeTag(w, TAG_START, name, nullptr, nullptr);
    append(w, "<![CDATA[");
    appendBytes(w, data ? data : "", n);
    append(w, "]]>");
    if (name) {
      // The start tag was written without text and left a line break pending, which would put
      // white space between the CDATA section and the end tag.
      w->lineBreakPending = 0;
      writeTag(w, TAG_END, name, nullptr, nullptr);
    }
  }
  return done(w);
}

int koxmlWrTagComment(koxmlWriter* w, const char* text) {
  if (!w) return -1;
  if (!text) text = "";
  uint32_t n = (uint32_t)strlen(text);
  // "--" inside or a "-" before the closing "-->" is not a comment.
  bool wellFormed = n == 0 || text[n - 1] != '-';
  if (!w->errors && !wellFormed) w->errors |= KOXMLWR_ERR_TEXT;
  // The check for "--" cannot see a single "-" at the end, which is why that case is refused
  // above. Empty text passes and gives "<!---->".
  if (!w->errors && rawTextFits(w, text, n, "--")) {
    append(w, "<!--");
    appendBytes(w, text, n);
    append(w, "-->");
  }
  return done(w);
}

int koxmlWrTagPI(koxmlWriter* w, const char* target, const char* data, uint32_t length) {
  if (!w) return -1;
  uint32_t n = data ? (uint32_t)strnlen(data, length) : 0;
  if (target && !w->errors && rawTextFits(w, data ? data : "", n, "?>")) {
    // Takes its own line like a tag, but leaves lastTag and the queued attributes alone.
    lineBreak(w);
    w->lineBreakPending = 1;
    append(w, "<?");
    append(w, target);
    if (n) {
      append(w, " ");
      appendBytes(w, data, n);
    }
    append(w, "?>");
  }
  return done(w);
}

int koxmlWrAttrText(koxmlWriter* w, const char* name, const char* text) {
  if (!text) return -1;
  koxmlWrAttr* a = queueAttribute(w, name, ATTR_TEXT);
  if (!a) return -1;
  // Just the pointer is kept. Escaping and checking happen when the tag is written, so bad text is
  // reported by the tag operation and not here.
  a->data = text;
  return 0;
}

int koxmlWrAttrZ32(koxmlWriter* w, const char* name, int32_t value) {
  return queueArray(w, name, ATTR_Z32, &value, sizeof value, 1);
}

int koxmlWrAttrZ64(koxmlWriter* w, const char* name, int64_t value) {
  return queueArray(w, name, ATTR_Z64, &value, sizeof value, 1);
}

// The element size selects the type, and values are read as signed: a byte of 0xFF is written as
// -1.
int koxmlWrAttrZxx(koxmlWriter* w, const char* name, const void* values, uint32_t elementSize, uint32_t count) {
  uint8_t kind;
  switch (elementSize) {
    case 1:
      kind = ATTR_Z8;
      break;
    case 2:
      kind = ATTR_Z16;
      break;
    case 4:
      kind = ATTR_Z32;
      break;
    case 8:
      kind = ATTR_Z64;
      break;
    default:
      return -1;
  }
  return queueArray(w, name, kind, values, elementSize, count);
}

int koxmlWrAttrFloat(koxmlWriter* w, const char* name, float value) {
  return queueArray(w, name, ATTR_FLOAT, &value, sizeof value, 1);
}

int koxmlWrAttrDouble(koxmlWriter* w, const char* name, double value) {
  return queueArray(w, name, ATTR_DOUBLE, &value, sizeof value, 1);
}

int koxmlWrAttrReal(koxmlWriter* w, const char* name, const void* values, uint32_t elementSize, uint32_t count) {
  // Sizes 4 and 8 stand for float and double; both fit the 8 bytes of a node's inline value.
  if (elementSize != 4 && elementSize != 8) return -1;
  return queueArray(w, name, elementSize == 4 ? ATTR_FLOAT : ATTR_DOUBLE, values, elementSize, count);
}

uint32_t kostrReplaceNonPrint(char* text, uint32_t maxLength, char replacement) {
  if (!text) return 0;
  uint32_t i = 0;
  // The bound is tested before the byte is read, so text without a terminator is fine as long as
  // maxLength covers it. The answer is the number of bytes looked at, not of those replaced.
  for (; i < maxLength && text[i]; ++i) {
    unsigned char c = (unsigned char)text[i];
    // Bytes from 0x80 up are kept, since they may be parts of UTF-8 sequences.
    if (c < 0x80 && !koxmlCharIsValid(c)) text[i] = replacement;
  }
  return i;
}

int koxmlIsValidChar(uint32_t codePoint, int* flag) {
  // The bound comes before the cast, as values from 0x80000000 up would turn negative in int32_t.
  int valid = codePoint < 0x200000 && koxmlCharIsValid((int32_t)codePoint) ? 1 : 0;
  if (flag) *flag = valid;
  return valid;
}

}  // extern "C"
