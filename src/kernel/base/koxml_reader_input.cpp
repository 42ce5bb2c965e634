// Input side of the XML pull reader: bytes from the read callback, the
// character decoders, encoding detection and position counting.
#include <string.h>

#include "kernel/base/koxml_chars.h"
#include "kernel/base/koxml_reader_int.h"

// Source for a reader without a cache, one callback call per byte. inputEnded latches the first
// answer below 1, so the callback is not asked again after it has ended the input.
static int32_t byteDirect(koxmlReader* r) {
  if (r->inputEnded) return KOXMLR_EOF;
  uint8_t b;
  if (r->read(r->readArg, &b, 1) < 1) {
    r->inputEnded = 1;
    return KOXMLR_EOF;
  }
  return b;
}

// Hands out bytes from the cache and refills it once pos has reached fill. Both start at 0, so the
// first call fills it. At the end of the input, inputEnded answers the later calls.
static int32_t byteCached(koxmlReader* r) {
  koxmlCache* c = r->cache;
  if (c->pos >= c->fill) {
    if (r->inputEnded) return KOXMLR_EOF;
    int32_t n = r->read(r->readArg, c->bytes, (int32_t)c->capacity);
    if (n < 1) {
      r->inputEnded = 1;
      return KOXMLR_EOF;
    }
    // A callback that claims more than it was asked for must not make us
    // read past the cache.
    c->fill = (uint32_t)n < c->capacity ? (uint32_t)n : c->capacity;
    c->pos = 0;
  }
  return c->bytes[c->pos++];
}

// Pushed-back bytes come before the byte source. The decoders read through here, so detection can
// return bytes to whichever decoder it chose.
static int32_t nextByte(koxmlReader* r) {
  if (r->pushCount) return r->push[--r->pushCount];
  return r->byteSource(r);
}

// A negative b is dropped, since the byte source reports the end again by itself. push is a stack:
// pushing b3 and then b2 makes them come out as b2, b3.
static void pushBack(koxmlReader* r, int32_t b) {
  if (b >= 0 && r->pushCount < sizeof r->push) r->push[r->pushCount++] = (uint8_t)b;
}

static int32_t decode8bit(koxmlReader* r) { return nextByte(r); }

// RFC 3629 forms only: overlong forms, surrogates and values above
// 0x10FFFF are malformed and end the input.
static int32_t decodeUtf8(koxmlReader* r) {
  int32_t b = nextByte(r);
  // An end of input is negative and leaves here unchanged too.
  if (b < 0x80) return b;
  int follow;
  int32_t cp;
  // lo and hi bound the next continuation byte. They are narrowed for the first one alone, where
  // overlong forms, surrogates and too large values show, and the loop then widens them again. E2
  // 82 AC gives cp 0x2, 0x82 and finally 0x20AC.
  int32_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    follow = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    follow = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    follow = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return KOXMLR_EOF;
  }
  for (int i = 0; i < follow; ++i) {
    int32_t c = nextByte(r);
    // An end of input inside a sequence lies below lo and is refused here as well.
    if (c < lo || c > hi) return KOXMLR_EOF;
    cp = (cp << 6) | (c & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

static int32_t unit16(koxmlReader* r, bool bigEndian) {
  int32_t a = nextByte(r);
  if (a < 0) return KOXMLR_EOF;
  int32_t b = nextByte(r);
  if (b < 0) return KOXMLR_EOF;
  return bigEndian ? (a << 8 | b) : (b << 8 | a);
}

static int32_t decodeUtf16(koxmlReader* r, bool bigEndian) {
  int32_t u = unit16(r, bigEndian);
  // Lets a negative end of input pass as well as ordinary characters; what remains is a surrogate,
  // which must be a high one followed by a low one.
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u > 0xDBFF) return KOXMLR_EOF;
  int32_t low = unit16(r, bigEndian);
  if (low < 0xDC00 || low > 0xDFFF) return KOXMLR_EOF;
  // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
}

static int32_t decodeUtf16be(koxmlReader* r) { return decodeUtf16(r, true); }
static int32_t decodeUtf16le(koxmlReader* r) { return decodeUtf16(r, false); }

// `order` names the significance (1 = most significant) of each byte in
// stream order, as in "2143".
static int32_t decodeUcs4(koxmlReader* r, const char* order) {
  // With order "2143" the bytes are shifted by 16, 24, 0 and 8, so 00 00 3C 00 gives 0x3C. Large
  // values are capped below because FF FF FF FF, cast to int32_t, would look like the end of the
  // input.
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t b = nextByte(r);
    if (b < 0) return KOXMLR_EOF;
    v |= (uint32_t)b << (8 * ('4' - order[i]));
  }
  // Anything above the valid range only has to stay invalid.
  return v > 0x1FFFFF ? 0x200000 : (int32_t)v;
}

static int32_t decodeUcs4_1234(koxmlReader* r) { return decodeUcs4(r, "1234"); }
static int32_t decodeUcs4_4321(koxmlReader* r) { return decodeUcs4(r, "4321"); }
static int32_t decodeUcs4_2143(koxmlReader* r) { return decodeUcs4(r, "2143"); }
static int32_t decodeUcs4_3412(koxmlReader* r) { return decodeUcs4(r, "3412"); }

void koxmlrInitInput(koxmlReader* r, koxmlCache* cache, uint32_t cacheCapacity, bool defaultUtf8) {
  r->cache = cache;
  if (cache) {
    cache->fill = 0;
    cache->pos = 0;
    cache->capacity = cacheCapacity;
    r->byteSource = byteCached;
  } else {
    r->byteSource = byteDirect;
  }
  r->defaultDecoder = defaultUtf8 ? decodeUtf8 : decode8bit;
  r->decoder = decode8bit;
}

static int32_t checked(int32_t c) { return c >= 0 && !koxmlCharIsValid(c) ? KOXMLR_BAD : c; }

void koxmlrAdvance(koxmlReader* r) {
  // Both values are final. Malformed input that a decoder answered with KOXMLR_EOF therefore stays
  // an end, even when the source still has bytes.
  if (r->ch == KOXMLR_EOF || r->ch == KOXMLR_BAD) return;
  if (r->tracking) {
    int32_t prev = r->ch;
    // The character being left moves the position. A carriage return counts the line and a line
    // feed right after it just resets the column, so the pair is one line break.
    if (prev == '\r' || (prev == '\n' && !r->prevCR)) {
      r->line++;
      r->column = 0;
    } else if (prev == '\n') {
      r->column = 0;
    } else if (prev == '\t') {
      // Tab stops are 4 apart: from columns 1 to 4 this gives 4, and the increment below puts the
      // next character in column 5.
      r->column = ((r->column - 1) / 4 + 1) * 4;
    }
    r->prevCR = prev == '\r';
  }
  int32_t c = r->decoder(r);
  if (c >= 0 && r->tracking) r->column++;
  r->ch = checked(c);
}

// The first character after detection sits at `column` of line 1.
static void firstChar(koxmlReader* r, int32_t column) {
  r->line = 1;
  r->column = column;
  r->prevCR = 0;
  int32_t c = r->decoder(r);
  r->ch = checked(c);
  if (c < 0) r->column = column - 1;
}

// A "<" that detection consumed was column 1, so the character after it is in column 2. A
// byte-order mark takes no column.
static uint8_t withDecoder(koxmlReader* r, koxmlrDecodeFn decoder, uint8_t next) {
  r->decoder = decoder;
  firstChar(r, next == KOXMLR_MARKUP ? 2 : 1);
  return next;
}

uint8_t koxmlrDetect(koxmlReader* r) {
  int32_t b0 = nextByte(r);
  int32_t b1, b2, b3;
  switch (b0) {
    case 0xEF:
      b1 = nextByte(r);
      b2 = nextByte(r);
      if (b1 == 0xBB && b2 == 0xBF) return withDecoder(r, decodeUtf8, KOXMLR_PROLOG);
      return KOXMLR_ERROR;
    case 0xFE:
    case 0xFF:
      b1 = nextByte(r);
      if (b1 != (b0 ^ 0x01)) return KOXMLR_ERROR;
      b2 = nextByte(r);
      b3 = nextByte(r);
      // Must be tested before UTF-16, because FF FE 00 00 also starts with the UTF-16 mark.
      // Otherwise the two bytes belong to the text and go back.
      if (b2 == 0 && b3 == 0) return withDecoder(r, b0 == 0xFE ? decodeUcs4_3412 : decodeUcs4_4321, KOXMLR_PROLOG);
      pushBack(r, b3);
      pushBack(r, b2);
      return withDecoder(r, b0 == 0xFE ? decodeUtf16be : decodeUtf16le, KOXMLR_PROLOG);
    case 0x00:
      b1 = nextByte(r);
      b2 = nextByte(r);
      b3 = nextByte(r);
      if (b1 == 0x00 && b2 == 0xFE && b3 == 0xFF) return withDecoder(r, decodeUcs4_1234, KOXMLR_PROLOG);
      if (b1 == 0x00 && b2 == 0x00 && b3 == 0x3C) return withDecoder(r, decodeUcs4_1234, KOXMLR_MARKUP);
      if (b1 == 0x00 && b2 == 0xFF && b3 == 0xFE) return withDecoder(r, decodeUcs4_2143, KOXMLR_PROLOG);
      if (b1 == 0x00 && b2 == 0x3C && b3 == 0x00) return withDecoder(r, decodeUcs4_2143, KOXMLR_MARKUP);
      if (b1 == 0x3C && b2 == 0x00 && b3 == 0x00) return withDecoder(r, decodeUcs4_3412, KOXMLR_MARKUP);
      // A "<" in big-endian UTF-16, provided the next unit is complete and not zero.
      if (b1 == 0x3C && b2 >= 0 && b3 >= 0 && (b2 | b3) != 0) {
        pushBack(r, b3);
        pushBack(r, b2);
        return withDecoder(r, decodeUtf16be, KOXMLR_MARKUP);
      }
      return KOXMLR_ERROR;
    case 0x3C:
      b1 = nextByte(r);
      if (b1 == 0x00) {
        b2 = nextByte(r);
        b3 = nextByte(r);
        if (b2 == 0x00 && b3 == 0x00) return withDecoder(r, decodeUcs4_4321, KOXMLR_MARKUP);
        if (b2 < 0 || b3 < 0) return KOXMLR_ERROR;
        pushBack(r, b3);
        pushBack(r, b2);
        return withDecoder(r, decodeUtf16le, KOXMLR_MARKUP);
      }
      pushBack(r, b1);
      return withDecoder(r, r->defaultDecoder, KOXMLR_MARKUP);
    default:
      if (!koxmlCharIsSpace(b0)) return KOXMLR_ERROR;
      // The default decoder, not 8-bit: a UTF-8 document that merely starts
      // with a line break must not be read as Latin-1.
      r->decoder = r->defaultDecoder;
      r->line = 1;
      r->column = 1;
      // White space is ASCII and reads the same in both default decoders, so the byte can serve as
      // the character directly.
      r->ch = b0;
      return KOXMLR_PROLOG;
  }
}

static char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

void koxmlrApplyDeclaration(koxmlReader* r, const char* decl, size_t length) {
  // With a 16-bit or 32-bit decoder the declaration could be read just because that decoder fits,
  // so the name in it is ignored.
  if (r->decoder != decode8bit && r->decoder != decodeUtf8) return;
  static const char kKey[] = "encoding";
  const size_t keyLen = sizeof kKey - 1;
  for (size_t at = 0; at + keyLen <= length; ++at) {
    if (memcmp(decl + at, kKey, keyLen) != 0) continue;
    size_t i = at + keyLen;
    while (i < length && koxmlCharIsSpace((unsigned char)decl[i])) ++i;
    if (i >= length || decl[i] != '=') continue;
    ++i;
    while (i < length && koxmlCharIsSpace((unsigned char)decl[i])) ++i;
    if (i >= length || (decl[i] != '"' && decl[i] != '\'')) continue;
    char quote = decl[i++];
    char value[32];
    size_t n = 0;
    while (i < length && decl[i] != quote && n < sizeof value - 1) value[n++] = lower(decl[i++]);
    value[n] = 0;
    // The limit of 15 takes in the literal's terminator, so the whole name must match, while the
    // limit of 8 compares a prefix: "iso-8859-1" and "windows-1252" both select 8-bit. Other names
    // leave the decoder as it is.
    if (strncmp(value, "utf-8", 15) == 0) {
      r->decoder = decodeUtf8;
    } else if (strncmp(value, "iso-8859", 8) == 0 || strncmp(value, "us_ascii", 15) == 0 ||
               strncmp(value, "windows-", 8) == 0) {
      r->decoder = decode8bit;
    }
    return;
  }
}
