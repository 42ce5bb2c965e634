// XML pull reader: the parse states and the operations on top of them.
// Every state looks at the current character `ch`, which is not yet
// consumed; a state that stops a call leaves `ch` for the next call.
#include "kernel/base/koxml_reader.h"

#include <string.h>

#include <initializer_list>

#include "kernel/base/koxml_chars.h"
#include "kernel/base/koxml_reader_int.h"

namespace {

// SKIP keeps nothing, TEXT gathers character data and CDATA up to the next child or end tag, PIECE
// stops after each run of text, comment, CDATA section or processing instruction.
enum Mode { SKIP, TEXT, PIECE };
enum Event { EV_ERROR = -1, EV_CHILD = 1, EV_END, EV_PIECE };

const char kEmpty[] = "";

bool valid(const koxmlReader* r) { return r && r->magic == KOXMLR_MAGIC; }

int fail(koxmlReader* r) {
  r->state = KOXMLR_ERROR;
  return EV_ERROR;
}

void adv(koxmlReader* r) { koxmlrAdvance(r); }

// Callers repeat the whole group after a full area, so a group must be stored complete or not at
// all.
int put(koxmlReader* r, bool keep, std::initializer_list<int32_t> chars) {
  return koxmlrPut(r, keep, chars.begin(), (int)chars.size());
}

bool atDocumentLevel(const koxmlReader* r) { return r->elemName == nullptr; }

// Names of the open elements lie back to back from textStart, each with its zero, and elemName is
// the innermost. With a and bc open the area holds "a", 0, "bc", 0: elemName is textStart + 2 and
// free space starts at textStart + 5.
char* nameStackEnd(const koxmlReader* r) {
  return r->elemName ? r->elemName + strlen(r->elemName) + 1 : r->textStart;
}

// Text is collected in the space behind the names, so a later call may overwrite the text answered
// by an earlier one, while the names of open elements stay.
void beginText(koxmlReader* r) { r->text = r->writePos = nameStackEnd(r); }

int textLength(const koxmlReader* r) { return (int)(r->writePos - r->text); }

// Zero-terminates the text of this call; room for the terminator is kept
// whenever something was stored.
const char* finishText(koxmlReader* r) {
  if (r->writePos == r->text) return kEmpty;
  *r->writePos = 0;
  return r->text;
}

// Length of the run of "]" just read in text, 0 to 2. It lives in the flags so that it survives a
// cut between two calls.
int brackets(const koxmlReader* r) { return (r->flags & KOXMLR_BRACKETS_MASK) >> KOXMLR_BRACKETS_SHIFT; }

void setBrackets(koxmlReader* r, int n) {
  r->flags = (uint8_t)((r->flags & ~KOXMLR_BRACKETS_MASK) | (n << KOXMLR_BRACKETS_SHIFT));
}

// A cut can happen while a dash, bracket or question mark is held back, so these states count as
// the kind they belong to.
int pieceKind(uint8_t state) {
  switch (state) {
    case KOXMLR_CDATA_TEXT:
    case KOXMLR_CDATA_BRACKET:
    case KOXMLR_CDATA_BRACKET2:
      return KOXML_CDATA;
    case KOXMLR_COMMENT_TEXT:
    case KOXMLR_COMMENT_DASH:
    case KOXMLR_COMMENT_DASH2:
      return KOXML_COMMENT;
    case KOXMLR_PI_TEXT:
    case KOXMLR_PI_QUEST:
      return KOXML_PI;
    default:
      return KOXML_TEXT;
  }
}

// The answer of a failed put: a full area returns what was collected as a
// cut piece; a full area with nothing collected cannot make progress.
int cut(koxmlReader* r, int res, int* kind) {
  if (res == KOXMLR_INVALID || textLength(r) == 0) return fail(r);
  // The state is left as it is, so the next call goes on inside the same piece.
  r->more = 1;
  *kind = pieceKind(r->state);
  return EV_PIECE;
}

// A complete comment, CDATA section or processing instruction in PIECE
// mode; empty ones carry nothing and are passed over.
bool completePiece(koxmlReader* r, int kind, int* out) {
  if (textLength(r) == 0) return false;
  *out = kind;
  return true;
}

void trimTrailingSpace(koxmlReader* r) {
  while (r->writePos > r->text && koxmlCharIsSpace((unsigned char)r->writePos[-1])) --r->writePos;
}

// Reads the XML declaration at the document start and applies its
// encoding before the character after "?>" is decoded.
bool declaration(koxmlReader* r) {
  // The text is kept in every mode because koxmlrApplyDeclaration needs it whole; a declaration
  // that does not fit in the text area is therefore an error.
  for (;;) {
    if (r->ch == '?') {
      adv(r);
      if (r->ch == '>') break;
      if (put(r, true, {'?'}) != KOXMLR_STORED) return false;
      continue;
    }
    if (put(r, true, {r->ch}) != KOXMLR_STORED) return false;
    adv(r);
  }
  koxmlrApplyDeclaration(r, r->text, (size_t)textLength(r));
  adv(r);
  return true;
}

// End tag after "</": must name the current element.
int endTag(koxmlReader* r) {
  const char* p = r->elemName;
  while (koxmlCharIsName(r->ch)) {
    uint8_t bytes[4];
    int n = koxmlrEncode(r, r->ch, bytes);
    // strncmp stops at the zero of elemName, so a longer name in the tag fails here; a shorter
    // one, such as "it" for "item", leaves p at the "e" and fails after the loop.
    if (n == 0 || strncmp(p, (const char*)bytes, (size_t)n) != 0) return fail(r);
    p += n;
    adv(r);
  }
  if (*p != 0) return fail(r);
  while (koxmlCharIsSpace(r->ch)) adv(r);
  if (r->ch != '>') return fail(r);
  adv(r);
  r->state = KOXMLR_EL_END;
  return EV_END;
}

// In a start tag after the name or a value: 1 at an attribute name, 0 when
// the tag ended (state 18 or 19), -1 on error.
int tagStep(koxmlReader* r) {
  while (koxmlCharIsSpace(r->ch)) {
    // A value sets this flag, so a="1"b="2" is refused, while a="1"/> passes because "/" and ">"
    // are accepted without looking at it.
    r->flags &= (uint8_t)~KOXMLR_NEED_SPACE;
    adv(r);
  }
  if (r->ch == '/') {
    adv(r);
    if (r->ch != '>') return fail(r);
    adv(r);
    r->state = KOXMLR_EL_END;
    return 0;
  }
  if (r->ch == '>') {
    adv(r);
    r->state = KOXMLR_CONTENT;
    return 0;
  }
  if (koxmlCharIsNameStart(r->ch) && !(r->flags & KOXMLR_NEED_SPACE)) return 1;
  return fail(r);
}

// Attribute name up to and including the opening quote of its value.
bool attrName(koxmlReader* r, bool keep) {
  r->state = KOXMLR_ATTR_NAME;
  while (koxmlCharIsName(r->ch)) {
    if (put(r, keep, {r->ch}) != KOXMLR_STORED) return false;
    adv(r);
  }
  r->state = KOXMLR_ATTR_SPACE;
  while (koxmlCharIsSpace(r->ch)) adv(r);
  if (r->ch != '=') return false;
  adv(r);
  r->state = KOXMLR_ATTR_EQ;
  while (koxmlCharIsSpace(r->ch)) adv(r);
  if (r->ch != '"' && r->ch != '\'') return false;
  r->state = r->ch == '"' ? KOXMLR_ATTR_DQ : KOXMLR_ATTR_SQ;
  adv(r);
  return true;
}

enum { VALUE_DONE, VALUE_CUT, VALUE_ERROR };

int attrValue(koxmlReader* r, bool keep) {
  const int32_t quote = r->state == KOXMLR_ATTR_DQ ? '"' : '\'';
  // A referenced character that did not fit last time comes first. If it does not fit in the now
  // empty area either, no later call could get past it.
  if (r->pending) {
    if (put(r, keep, {r->pending}) != KOXMLR_STORED) return VALUE_ERROR;
    r->pending = 0;
  }
  for (;;) {
    if (r->ch == quote) {
      adv(r);
      r->state = KOXMLR_IN_TAG;
      r->flags |= KOXMLR_NEED_SPACE;
      return VALUE_DONE;
    }
    if (r->ch == '<') return VALUE_ERROR;
    int32_t c = r->ch;
    const bool reference = c == '&';
    // The closing quote is looked for in ch only, so a quote written as a reference does not end
    // the value.
    if (reference && !koxmlrReference(r, &c)) return VALUE_ERROR;
    int res = put(r, keep, {c});
    if (res == KOXMLR_INVALID) return VALUE_ERROR;
    if (res == KOXMLR_FULL) {
      if (textLength(r) == 0) return VALUE_ERROR;
      // A plain character is still `ch`; a reference is already consumed.
      if (reference) r->pending = c;
      return VALUE_CUT;
    }
    if (!reference) adv(r);
  }
}

// Skips the rest of a start tag (state 20, 26 or 27) to 18 or 19: 0, or
// -1 on error.
int skipStartTag(koxmlReader* r) {
  for (;;) {
    if ((r->state == KOXMLR_ATTR_DQ || r->state == KOXMLR_ATTR_SQ) && attrValue(r, false) != VALUE_DONE) {
      return fail(r);
    }
    int step = tagStep(r);
    if (step <= 0) return step;
    if (!attrName(r, false)) return fail(r);
  }
}

// Stores the child's name (ch is its name start) on the name stack and
// reads on to the end of the name.
int openChild(koxmlReader* r) {
  beginText(r);
  char* name = r->writePos;
  while (koxmlCharIsName(r->ch)) {
    if (put(r, true, {r->ch}) != KOXMLR_STORED) return fail(r);
    adv(r);
  }
  *r->writePos = 0;
  r->elemName = name;
  int length = (int)(r->writePos - name);
  // The flag is still set when the previous tag ended right after a value. The space behind this
  // name is consumed below, unseen by tagStep, so the first attribute would otherwise be refused.
  r->flags &= (uint8_t)~KOXMLR_NEED_SPACE;
  if (koxmlCharIsSpace(r->ch)) {
    adv(r);
    r->state = KOXMLR_IN_TAG;
  } else if (r->ch == '/') {
    adv(r);
    if (r->ch != '>') return fail(r);
    adv(r);
    r->state = KOXMLR_EL_END;
  } else if (r->ch == '>') {
    adv(r);
    r->state = KOXMLR_CONTENT;
  } else {
    return fail(r);
  }
  return length;
}

void popName(koxmlReader* r) {
  char* name = r->elemName;
  // The root's name is the first in the area; closing it ends the document, and what follows the
  // root is not parsed.
  if (name == r->textStart) {
    r->elemName = nullptr;
    r->state = KOXMLR_DOC_END;
    return;
  }
  // Walks back to the start of the enclosing name: with a and bc open, name is at offset 2, p
  // starts at offset 1 and stops at 0, the start of a.
  char* p = name - 1;  // terminator of the enclosing element's name
  while (p > r->textStart && p[-1] != 0) --p;
  r->elemName = p;
  r->state = KOXMLR_CONTENT;
}

// Runs the content states until a child element starts, the current
// element ends or (TEXT, PIECE) a piece is ready. `kind` receives the
// kind of a returned piece.
int run(koxmlReader* r, Mode mode, int* kind) {
  const bool keepText = mode != SKIP;
  const bool keepMarkup = mode == PIECE;
  int res;
  int scratch;
  if (!kind) kind = &scratch;
  beginText(r);
  for (;;) {
    switch (r->state) {
      case KOXMLR_START:
        r->state = koxmlrDetect(r);
        if (r->state == KOXMLR_MARKUP && r->ch == '?') {
          adv(r);
          r->state = KOXMLR_DECL;
        }
        continue;
      case KOXMLR_DECL:
        if (!declaration(r)) return fail(r);
        r->state = KOXMLR_CONTENT;
        if (keepMarkup && completePiece(r, KOXML_PI, kind)) return EV_PIECE;
        // Otherwise koxmlElText at the document level would answer the declaration as text.
        r->writePos = r->text;
        continue;
      case KOXMLR_PROLOG:
        if (koxmlCharIsSpace(r->ch)) {
          adv(r);
          continue;
        }
        if (r->ch != '<') return fail(r);
        adv(r);
        r->state = KOXMLR_MARKUP;
        continue;
      case KOXMLR_CONTENT:
        if (r->ch == '<') {
          adv(r);
          r->state = KOXMLR_MARKUP;
          continue;
        }
        if (r->ch < 0) return fail(r);
        // Outside the root only white space may stand between markup. PIECE also drops the space
        // in front of a text, so space alone between two tags yields no piece; TEXT keeps it.
        if (atDocumentLevel(r) || (mode == PIECE && koxmlCharIsSpace(r->ch))) {
          if (!koxmlCharIsSpace(r->ch)) return fail(r);
          adv(r);
          continue;
        }
        setBrackets(r, 0);
        r->state = KOXMLR_TEXT;
        continue;
      case KOXMLR_TEXT: {
        // The character of a reference cut off by a full area; it precedes ch in the input and has
        // to be stored first.
        if (r->pending) {
          if ((res = put(r, keepText, {r->pending})) != KOXMLR_STORED) return cut(r, res, kind);
          r->pending = 0;
        }
        if (r->ch == '<') {
          adv(r);
          r->state = KOXMLR_MARKUP;
          if (mode == PIECE) {
            // The character after "<" decides on the trailing space: it is kept before a child and
            // dropped before anything else. "one " stays "one " in front of a child and becomes
            // "one" in front of an end tag.
            if (!koxmlCharIsNameStart(r->ch)) trimTrailingSpace(r);
            if (textLength(r) > 0) {
              *kind = KOXML_TEXT;
              return EV_PIECE;
            }
          }
          continue;
        }
        if (r->ch == '&') {
          int32_t c;
          if (!koxmlrReference(r, &c)) return fail(r);
          setBrackets(r, 0);
          if ((res = put(r, keepText, {c})) != KOXMLR_STORED) {
            // The reference is already consumed, so its character waits in pending for the next
            // call.
            r->pending = c;
            return cut(r, res, kind);
          }
          continue;
        }
        // Plain text must not contain "]]>". The run stops counting at 2, so "]]]>" is caught as
        // well.
        if (r->ch == '>' && brackets(r) == 2) return fail(r);
        if ((res = put(r, keepText, {r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
        setBrackets(r, r->ch == ']' ? (brackets(r) < 2 ? brackets(r) + 1 : 2) : 0);
        adv(r);
        continue;
      }
      case KOXMLR_MARKUP:
        if (r->ch == '!') {
          adv(r);
          r->state = KOXMLR_BANG;
        } else if (r->ch == '/' && !atDocumentLevel(r)) {
          adv(r);
          r->state = KOXMLR_END_TAG;
        } else if (r->ch == '?') {
          adv(r);
          r->state = KOXMLR_PI;
        } else if (koxmlCharIsNameStart(r->ch)) {
          r->state = KOXMLR_EL_NAME;
        } else {
          return fail(r);
        }
        continue;
      case KOXMLR_EL_NAME:
        // The name start stays in ch and the state stays put, so run answers EV_CHILD again until
        // openChild takes the name. That lets koxmlElText stop at a child which koxmlElOpenNext
        // opens later.
        return EV_CHILD;
      case KOXMLR_END_TAG:
        return endTag(r);
      case KOXMLR_EL_END:
        // Repeats until popName leaves this state, so an ended element keeps answering 0 for
        // children and text.
        return EV_END;
      case KOXMLR_BANG:
        if (r->ch == '-') {
          adv(r);
          r->state = KOXMLR_BANG_DASH;
        } else if (r->ch == '[' && !atDocumentLevel(r)) {
          adv(r);
          r->state = KOXMLR_BANG_BRACKET;
        } else {
          // "<!D" (a document type declaration) included: not supported.
          return fail(r);
        }
        continue;
      case KOXMLR_BANG_DASH:
        if (r->ch != '-') return fail(r);
        adv(r);
        r->state = KOXMLR_COMMENT_TEXT;
        continue;
      case KOXMLR_COMMENT_TEXT:
        if (r->ch == '-') {
          adv(r);
          r->state = KOXMLR_COMMENT_DASH;
          continue;
        }
        if ((res = put(r, keepMarkup, {r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
        adv(r);
        continue;
      case KOXMLR_COMMENT_DASH:
        if (r->ch == '-') {
          adv(r);
          r->state = KOXMLR_COMMENT_DASH2;
          continue;
        }
        // The dash was held back as a possible start of "-->" and belongs to the text after all.
        // When the area is full the state stays, so the next call stores the pair.
        if ((res = put(r, keepMarkup, {'-', r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
        adv(r);
        r->state = KOXMLR_COMMENT_TEXT;
        continue;
      case KOXMLR_COMMENT_DASH2:
        if (r->ch == '>') {
          adv(r);
          r->state = KOXMLR_CONTENT;
          if (keepMarkup && completePiece(r, KOXML_COMMENT, kind)) return EV_PIECE;
          continue;
        }
        // A third dash pushes out the first and keeps two held: "a--->" gives the text "a-".
        if (r->ch == '-') {
          if ((res = put(r, keepMarkup, {'-'})) != KOXMLR_STORED) return cut(r, res, kind);
        } else {
          if ((res = put(r, keepMarkup, {'-', '-', r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
          r->state = KOXMLR_COMMENT_TEXT;
        }
        adv(r);
        continue;
      case KOXMLR_PI:
        if (!koxmlCharIsNameStart(r->ch)) return fail(r);
        r->flags |= KOXMLR_PI_TARGET;
        r->state = KOXMLR_PI_TEXT;
        continue;
      case KOXMLR_PI_TEXT:
        if (r->ch == '?') {
          adv(r);
          r->flags &= (uint8_t)~KOXMLR_PI_TARGET;
          r->state = KOXMLR_PI_QUEST;
          continue;
        }
        if ((r->flags & KOXMLR_PI_TARGET) && !koxmlCharIsName(r->ch)) {
          if (!koxmlCharIsSpace(r->ch)) return fail(r);
          r->flags &= (uint8_t)~KOXMLR_PI_TARGET;
        }
        if ((res = put(r, keepMarkup, {r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
        adv(r);
        continue;
      case KOXMLR_PI_QUEST:
        if (r->ch == '>') {
          adv(r);
          r->state = KOXMLR_CONTENT;
          if (keepMarkup && completePiece(r, KOXML_PI, kind)) return EV_PIECE;
          continue;
        }
        if (r->ch == '?') {
          if ((res = put(r, keepMarkup, {'?'})) != KOXMLR_STORED) return cut(r, res, kind);
        } else {
          if ((res = put(r, keepMarkup, {'?', r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
          r->state = KOXMLR_PI_TEXT;
        }
        adv(r);
        continue;
      case KOXMLR_BANG_BRACKET:
        for (const char* p = "CDATA["; *p; ++p) {
          if (r->ch != *p) return fail(r);
          adv(r);
        }
        r->state = KOXMLR_CDATA_TEXT;
        continue;
      case KOXMLR_CDATA_TEXT:
        if (r->ch == ']') {
          adv(r);
          r->state = KOXMLR_CDATA_BRACKET;
          continue;
        }
        if ((res = put(r, keepText, {r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
        adv(r);
        continue;
      case KOXMLR_CDATA_BRACKET:
        if (r->ch == ']') {
          adv(r);
          r->state = KOXMLR_CDATA_BRACKET2;
          continue;
        }
        if ((res = put(r, keepText, {']', r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
        adv(r);
        r->state = KOXMLR_CDATA_TEXT;
        continue;
      case KOXMLR_CDATA_BRACKET2:
        if (r->ch == '>') {
          adv(r);
          r->state = KOXMLR_CONTENT;
          // Only PIECE ends here. TEXT goes on into the same text: character data a, a CDATA
          // section b and character data c come back as "abc".
          if (mode == PIECE && completePiece(r, KOXML_CDATA, kind)) return EV_PIECE;
          continue;
        }
        // As with dashes, the oldest bracket goes into the text: "]]]>" ends a section whose last
        // character is "]".
        if (r->ch == ']') {
          if ((res = put(r, keepText, {']'})) != KOXMLR_STORED) return cut(r, res, kind);
        } else {
          if ((res = put(r, keepText, {']', ']', r->ch})) != KOXMLR_STORED) return cut(r, res, kind);
          r->state = KOXMLR_CDATA_TEXT;
        }
        adv(r);
        continue;
      case KOXMLR_IN_TAG:
      case KOXMLR_ATTR_DQ:
      case KOXMLR_ATTR_SQ:
        // Attributes the caller did not read are passed over here and cannot be read afterwards.
        if (skipStartTag(r) < 0) return EV_ERROR;
        continue;
      default:
        return fail(r);
    }
  }
}

// Common entry checks: answers 1 to go on, or the operation's answer.
int enter(koxmlReader* r, const char** text, int* result) {
  if (!valid(r) || !text) {
    *result = -1;
    return 0;
  }
  *text = kEmpty;
  if (r->state == KOXMLR_ERROR) {
    *result = -1;
    return 0;
  }
  // Belongs to the previous answer; only a cut in this call sets it again.
  r->more = 0;
  if (r->state == KOXMLR_DOC_END) {
    *result = 0;
    return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

koxmlReader* koxmlInitOption(koxmlReadFn read, void* arg, void* buffer, uint32_t size, uint32_t options) {
  if (!read || !buffer) return nullptr;
  uint32_t storage = options & 0x0F;
  uint32_t decoder = options & 0xF0;
  if (storage > 2 || (decoder != 0x00 && decoder != 0x10 && decoder != 0x20)) return nullptr;
  // The context holds pointers: place it on a word boundary.
  uintptr_t misalign = (uintptr_t)buffer & (alignof(koxmlReader) - 1);
  // The skipped bytes are lost to the text area, and the reader then starts behind the buffer's
  // address: with 8-byte alignment and an address ending in 6, skip is 2. Callers have to use the
  // returned pointer.
  if (misalign) {
    uint32_t skip = (uint32_t)(alignof(koxmlReader) - misalign);
    if (size < skip) return nullptr;
    buffer = (char*)buffer + skip;
    size -= skip;
  }
  if (size < KOXML_MIN_BUFFER) return nullptr;
  // Larger buffers give more to the input cache: 408 bytes get none, 1000 get 44, 4000 get 1036.
  // What remains behind reader and cache is the text area.
  uint32_t cacheBytes = size <= 408 ? 0 : size <= 1368 ? 44 : size <= 3088 ? 140 : 1036;
  koxmlReader* r = (koxmlReader*)buffer;
  memset(r, 0, sizeof *r);
  char* base = (char*)buffer;
  koxmlrInitInput(r, cacheBytes ? (koxmlCache*)(base + sizeof *r) : nullptr,
                  cacheBytes ? cacheBytes - (uint32_t)sizeof(koxmlCache) : 0, decoder != 0x10);
  r->read = read;
  r->readArg = arg;
  r->state = KOXMLR_START;
  r->tracking = (options & 0x100) ? 0 : 1;
  r->utf8Out = storage != 1;
  r->line = 1;
  r->column = 1;
  r->textStart = base + sizeof *r + cacheBytes;
  r->limit = base + size - (r->utf8Out ? 3 : 0);
  r->text = r->writePos = r->attrValue = r->textStart;
  r->magic = KOXMLR_MAGIC;
  return r;
}

koxmlReader* koxmlInit(koxmlReadFn read, void* arg, void* buffer, uint32_t size) {
  return koxmlInitOption(read, arg, buffer, size, KOXML_OPT_STORE_8BIT | KOXML_OPT_DEFAULT_8BIT);
}

int koxmlDestroy(koxmlReader* r) { return valid(r) ? 0 : -1; }

int koxmlElOpenNext(koxmlReader* r, const char** name) {
  int result;
  if (!enter(r, name, &result)) return result;
  // Skips text, comments and unread attributes in front of the child. At the end of the current
  // element the answer stays 0 until koxmlElClose.
  int ev = run(r, SKIP, nullptr);
  if (ev != EV_CHILD) return ev == EV_END ? 0 : -1;
  int length = openChild(r);
  if (length < 0) return -1;
  *name = r->elemName;
  return length;
}

int koxmlElClose(koxmlReader* r) {
  const char* unused;
  int result;
  if (!enter(r, &unused, &result)) return result;
  // Counts children opened on the way. With one child left it rises to 1, the child's end brings
  // it back to 0, and the next end is that of the element to close.
  int depth = 0;
  for (;;) {
    // Reached when no element was open: the root is then opened and closed by this loop.
    if (r->state == KOXMLR_DOC_END) return 0;
    int ev = run(r, SKIP, nullptr);
    if (ev == EV_ERROR) return -1;
    if (ev == EV_CHILD) {
      if (openChild(r) < 0) return -1;
      ++depth;
      continue;
    }
    popName(r);
    if (depth-- == 0) return 0;
  }
}

int koxmlAttrNext(koxmlReader* r, const char** name) {
  int result;
  if (!enter(r, name, &result)) return result;
  // A value not read, or read only in part, is passed over, so names can be listed alone.
  if (r->state == KOXMLR_ATTR_DQ || r->state == KOXMLR_ATTR_SQ) {
    if (attrValue(r, false) != VALUE_DONE) return fail(r);
  }
  if (r->state != KOXMLR_IN_TAG) return 0;
  int step = tagStep(r);
  if (step <= 0) return step;
  beginText(r);
  if (!attrName(r, true)) return fail(r);
  *name = finishText(r);
  return textLength(r);
}

int koxmlAttrText(koxmlReader* r, const char** value) {
  int result;
  if (!enter(r, value, &result)) return result;
  // A value can be read only after koxmlAttrNext. 0 also stands for an empty value and for one
  // already read to its end.
  if (r->state != KOXMLR_ATTR_DQ && r->state != KOXMLR_ATTR_SQ) return 0;
  beginText(r);
  r->attrValue = r->text;
  int res = attrValue(r, true);
  if (res == VALUE_ERROR) return fail(r);
  // A cut value keeps its quote state, so the next koxmlAttrText answers the following part.
  r->more = res == VALUE_CUT;
  *value = finishText(r);
  return textLength(r);
}

int koxmlElText(koxmlReader* r, const char** text) {
  int result;
  if (!enter(r, text, &result)) return result;
  if (run(r, TEXT, nullptr) == EV_ERROR) return -1;
  *text = finishText(r);
  return textLength(r);
}

int koxmlElContent(koxmlReader* r, const char** text, int* kind) {
  int result;
  if (!kind) return -1;
  *kind = KOXML_TEXT;
  if (!enter(r, text, &result)) return result;
  int k = KOXML_TEXT;
  int ev = run(r, PIECE, &k);
  if (ev == EV_ERROR) return -1;
  // Children are not pieces: 0 means that a child or the end of the element comes next, and
  // koxmlElOpenNext tells which.
  if (ev != EV_PIECE) return 0;
  *kind = k;
  *text = finishText(r);
  return textLength(r);
}

int koxmlMoreElContentAvailable(koxmlReader* r) { return valid(r) ? r->more : 0; }

int koxmlState(koxmlReader* r, int* line, int* column) {
  if (!valid(r)) return -1;
  // Written before the error check, so the place of a failure can still be asked for.
  if (line) *line = r->line;
  if (column) *column = r->column;
  return r->state == KOXMLR_ERROR ? -1 : 0;
}

int koxmlReadAll(koxmlReader* r, kobuf* out, koxmlPieceFn piece) {
  if (!valid(r) || !out || !piece) return -1;
  for (;;) {
    const char* text;
    int n = piece(r, &text);
    if (n < 0) return -1;
    if (n == 0) break;
    // The next call of piece reuses the text area, so each part is appended at once. After a
    // failure out keeps the parts appended so far.
    if (!kobufAppend(out, text, (uint32_t)n, 0)) return -1;
  }
  return kobufPutByte(out, 0) ? 0 : -1;
}

}  // extern "C"
