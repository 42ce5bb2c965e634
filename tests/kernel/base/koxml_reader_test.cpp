// XML pull reader: the calling pattern on small documents, the verdict on
// a corpus against xmllint, encodings, and streaming through small
// buffers and short reads.
#include "kernel/base/koxml_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/koxml_walk.h"
#include "support/test_seed.h"

using koxmltest::Source;
using koxmltest::walk;
using koxmltest::WalkOptions;

namespace {

using Events = std::vector<std::string>;

// A reader over a document in memory, in a buffer of its own.
struct Reader {
  // The reader works inside `buffer` and fetches its input through the address of `src`, so a
  // Reader must stay where it was built: in a copy, `r` would still refer to the original's
  // members.
  Source src;
  std::vector<char> buffer;
  koxmlReader* r = nullptr;
  Reader(const std::string& doc, uint32_t size = 1024, uint32_t options = 0) : buffer(size) {
    src.data = doc;
    r = koxmlInitOption(koxmltest::readSource, &src, buffer.data(), size, options);
  }
};

// Zero or a negative result gives an empty string, so an error code of -1 is never converted to a
// huge length.
std::string S(const char* p, int n) { return n > 0 ? std::string(p, (size_t)n) : std::string(); }

// Shows the return convention the other tests rely on: a positive result is the length of the name
// or text, 0 means there is no further one, and -1 is an error.
TEST(KoxmlReader, AttributesAndTextOfOneElement) {
  Reader x("<a x=\"1\" y='2'>hi &amp; bye</a>");
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_STREQ(t, "a");
  ASSERT_EQ(koxmlAttrNext(x.r, &t), 1);
  EXPECT_STREQ(t, "x");
  ASSERT_EQ(koxmlAttrText(x.r, &t), 1);
  EXPECT_STREQ(t, "1");
  ASSERT_EQ(koxmlAttrNext(x.r, &t), 1);
  EXPECT_STREQ(t, "y");
  ASSERT_EQ(koxmlAttrText(x.r, &t), 1);
  EXPECT_STREQ(t, "2");
  EXPECT_EQ(koxmlAttrNext(x.r, &t), 0);
  EXPECT_STREQ(t, "");
  // The length counts decoded characters: "&amp;" becomes one byte, which makes "hi & bye" 8 long.
  ASSERT_EQ(koxmlElText(x.r, &t), 8);
  EXPECT_STREQ(t, "hi & bye");
  // With no child left the element is still open and needs its own close. After the root is
  // closed, the next open answers 0 again and the state reports no error.
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 0);
  EXPECT_EQ(koxmlElClose(x.r), 0);
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 0);
  EXPECT_EQ(koxmlState(x.r, nullptr, nullptr), 0);
}

TEST(KoxmlReader, ChildrenAreOpenedAndClosedInTurn) {
  Reader x("<a><b/><c>t</c></a>");
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_STREQ(t, "b");
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 0);  // an empty element has no child
  EXPECT_EQ(koxmlElClose(x.r), 0);
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_STREQ(t, "c");
  // Closes "c" without its text having been read; the unread "t" is skipped and does not disturb
  // the parent.
  EXPECT_EQ(koxmlElClose(x.r), 0);
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 0);
  EXPECT_EQ(koxmlElClose(x.r), 0);
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 0);
  EXPECT_EQ(koxmlState(x.r, nullptr, nullptr), 0);
}

TEST(KoxmlReader, CloseRightAfterOpenConsumesTheSubtree) {
  Reader x("<r><a k='v'>x<b><c/><c>y</c></b><!--z--><b/></a><d/></r>");
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_STREQ(t, "a");
  // Nothing of "a" has been read yet, so this close has to pass over the attribute, the text, the
  // nested "b" with both "c" elements, the comment and the second "b". Stopping at the first
  // "</b>" or at "<b/>" would make the next open return something other than "d".
  EXPECT_EQ(koxmlElClose(x.r), 0);
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_STREQ(t, "d");
  EXPECT_EQ(koxmlElClose(x.r), 0);
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 0);
  EXPECT_EQ(koxmlElClose(x.r), 0);
  EXPECT_EQ(koxmlState(x.r, nullptr, nullptr), 0);
}

TEST(KoxmlReader, MismatchedEndTagIsFinalErrorWithPosition) {
  Reader x("<a>\r\n  </b>");
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  // The reader looks for a child of "a" and meets an end tag for "b". The output text is set to
  // empty together with the -1.
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), -1);
  EXPECT_STREQ(t, "");
  int line = 0, column = 0;
  EXPECT_EQ(koxmlState(x.r, &line, &column), -1);
  EXPECT_EQ(line, 2);  // a CR LF pair counts one line
  EXPECT_EQ(column, 5);  // at the "b" that does not match
  // The error is kept: after the failed open, the close, text and attribute calls answer -1 too
  // instead of trying to go on behind the bad tag.
  EXPECT_EQ(koxmlElClose(x.r), -1);
  EXPECT_EQ(koxmlElText(x.r, &t), -1);
  EXPECT_EQ(koxmlAttrNext(x.r, &t), -1);
}

TEST(KoxmlReader, PositionCountsLinesAndTabStops) {
  struct Case {
    const char* doc;
    int line, column;
  };
  // In the last case the tab moves from column 1 to 5, "x" takes column 5, and the second tab
  // moves from 6 to 9, where the "<" stands.
  const Case cases[] = {
      // The input ends after the last "<": the column stays at it.
      {"<a>\n\n\n<", 4, 1},     // LF lines
      {"<a>\r\r<", 3, 1},       // CR alone is a line end too
      {"<a>\r\n\r\n<", 3, 1},   // CR LF is one
      {"<a>\t<", 1, 5},         // tab stops every 4 columns: 1, 5, 9
      {"<a>\n\tx\t<", 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    Reader x(c.doc);
    const char* t;
    ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
    // The text call has to look past the white space to find where the text ends, and there the
    // input stops inside a tag, which is the error whose position is checked.
    EXPECT_EQ(koxmlElText(x.r, &t), -1);
    int line, column;
    koxmlState(x.r, &line, &column);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
  }
}

TEST(KoxmlReader, ReferencesInTextAndAttributes) {
  // Covers hexadecimal, decimal and the five named references. The attribute yields seven one-byte
  // characters; the element text yields three of those plus three bytes for U+20AC, hence 6.
  Reader x("<a v='&#x41;&#66;&lt;&gt;&quot;&apos;&amp;'>&#x41;&#66;&lt;&#x20AC;</a>");
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  ASSERT_EQ(koxmlAttrNext(x.r, &t), 1);
  ASSERT_EQ(koxmlAttrText(x.r, &t), 7);
  EXPECT_STREQ(t, "AB<>\"'&");
  ASSERT_EQ(koxmlElText(x.r, &t), 6);
  EXPECT_STREQ(t, "AB<\xE2\x82\xAC");
}

// White space around a text piece is dropped where the piece borders on the element's start tag, a
// comment or a CDATA section. Comments, CDATA sections and processing instructions keep their
// spaces, and a processing instruction comes with its target but without the "<?" and "?>".
TEST(KoxmlReader, ContentPiecesOfEachKind) {
  Reader x("<a> x <!-- c --> y <![CDATA[ <d> ]]><?p q ?></a>");
  const char* t;
  int kind = 0;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_EQ(S(t, koxmlElContent(x.r, &t, &kind)), "x");
  EXPECT_EQ(kind, KOXML_TEXT);
  EXPECT_EQ(S(t, koxmlElContent(x.r, &t, &kind)), " c ");
  EXPECT_EQ(kind, KOXML_COMMENT);
  EXPECT_EQ(S(t, koxmlElContent(x.r, &t, &kind)), "y");
  EXPECT_EQ(kind, KOXML_TEXT);
  EXPECT_EQ(S(t, koxmlElContent(x.r, &t, &kind)), " <d> ");
  EXPECT_EQ(kind, KOXML_CDATA);
  EXPECT_EQ(S(t, koxmlElContent(x.r, &t, &kind)), "p q ");
  EXPECT_EQ(kind, KOXML_PI);
  // The end of the content is a length of 0 with the kind set to KOXML_TEXT, so a caller has to
  // test the length and not the kind.
  EXPECT_EQ(koxmlElContent(x.r, &t, &kind), 0);
  EXPECT_EQ(kind, KOXML_TEXT);
  EXPECT_EQ(koxmlElClose(x.r), 0);
}

TEST(KoxmlReader, TextBeforeChildKeepsTrailingSpaceAndElTextJoinsCdata) {
  Reader x("<a>x <b/> t1 <!--c--><![CDATA[<]]>t2<?p?> <c/></a>");
  const char* t;
  int kind;
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_EQ(S(t, koxmlElContent(x.r, &t, &kind)), "x ");
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_EQ(koxmlElClose(x.r), 0);
  // koxmlElText passes over the comment and the processing instruction and joins what is left: "
  // t1 ", the "<" of the CDATA section, "t2" and a space. Unlike koxmlElContent it keeps the
  // leading white space.
  EXPECT_EQ(S(t, koxmlElText(x.r, &t)), " t1 <t2 ");
  // All text before the child "c" has been delivered; the child itself is still there for the next
  // open.
  EXPECT_EQ(koxmlElText(x.r, &t), 0);
  ASSERT_EQ(koxmlElOpenNext(x.r, &t), 1);
  EXPECT_STREQ(t, "c");
}

TEST(KoxmlReader, SmallestBufferHoldsEightBytesOfText) {
  char buffer[88];
  Source src;
  src.data = "<abcdefghi/>";  // 9 characters and the terminator do not fit
  koxmlReader* r = koxmlInit(koxmltest::readSource, &src, buffer, sizeof buffer);
  ASSERT_NE(r, nullptr);
  const char* t;
  EXPECT_EQ(koxmlElOpenNext(r, &t), -1);

  Source src2;
  src2.data = "<a>0123456789abcdef</a>";
  r = koxmlInit(koxmltest::readSource, &src2, buffer, sizeof buffer);
  ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
  std::string joined;
  int n, kind, pieces = 0;
  while ((n = koxmlElContent(r, &t, &kind)) > 0) {
    // "a" and its terminator take two of the eight bytes, one stays free
    // for the piece's terminator.
    EXPECT_LE(n, 5);
    joined.append(t, (size_t)n);
    ++pieces;
    // As long as bytes are missing, the reader must announce more, so that a caller can tell a cut
    // piece from a complete one. With at most 5 bytes each, 16 bytes need at least 4 pieces.
    if (joined.size() < 16) {
      EXPECT_EQ(koxmlMoreElContentAvailable(r), 1);
    }
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(joined, "0123456789abcdef");
  EXPECT_GE(pieces, 4);
  EXPECT_EQ(koxmlMoreElContentAvailable(r), 0);
  EXPECT_EQ(koxmlElClose(r), 0);
}

TEST(KoxmlReader, NamesFillingTheAreaAreAnError) {
  char buffer[88];
  Source src;
  src.data = "<abc><defg>x</defg></abc>";  // both names and terminators: 9 bytes
  koxmlReader* r = koxmlInit(koxmltest::readSource, &src, buffer, sizeof buffer);
  const char* t;
  // The names of open elements stay in the text area. "abc" and its terminator use four of the
  // eight bytes, and "defg" with its terminator would need five.
  ASSERT_EQ(koxmlElOpenNext(r, &t), 3);
  EXPECT_EQ(koxmlElOpenNext(r, &t), -1);
}

TEST(KoxmlReader, AttributeValueAndReferencesAcrossCuts) {
  // Names "a" and "v" leave room for a few characters per piece; a
  // reference that does not fit any more comes first in the next piece.
  const std::string doc = "<a v='x&amp;y&#x20AC;z&lt;&lt;&lt;'>12&amp;&#x20AC;&#x1F600;45&lt;</a>";
  // With 8-bit storage each character takes one byte, so even the smallest buffers can hold any of
  // them. U+20AC and U+1F600 do not fit a byte and are expected as "~".
  for (uint32_t size : {88u, 89u, 90u, 91u, 93u}) {
    SCOPED_TRACE(size);
    WalkOptions o;
    o.bufferSize = size;
    o.options = KOXML_OPT_STORE_8BIT;
    koxmltest::Walk w = walk(doc, o);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.events, (Events{"open a", "attr v=x&y~z<<<", "text 12&~~45<", "close"}));
  }
  // The same document with UTF-8 storage, where U+20AC needs three bytes and U+1F600 four in one
  // piece; a character must not be split between two pieces.
  for (uint32_t size : {92u, 94u, 95u, 97u}) {
    SCOPED_TRACE(size);
    WalkOptions o;
    o.bufferSize = size;
    koxmltest::Walk w = walk(doc, o);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.events,
              (Events{"open a", "attr v=x&y\xE2\x82\xACz<<<", "text 12&\xE2\x82\xAC\xF0\x9F\x98\x80" "45<", "close"}));
  }
}

TEST(KoxmlReader, DocumentTypeDeclarationsAreRefused) {
  // The declaration is refused before the root, after an XML declaration with an entity defined in
  // it, and inside the root.
  for (const char* doc : {"<!DOCTYPE a><a/>", "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
                          "<a><!DOCTYPE a></a>"}) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(walk(doc).ok);
  }
}

TEST(KoxmlReader, InitRefusesBadArgumentsAndOperationsCheckTheMagic) {
  char buffer[256];
  Source src;
  EXPECT_EQ(koxmlInit(nullptr, &src, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(koxmlInit(koxmltest::readSource, &src, nullptr, sizeof buffer), nullptr);
  EXPECT_EQ(koxmlInit(koxmltest::readSource, &src, buffer, 87), nullptr);
  EXPECT_NE(koxmlInit(koxmltest::readSource, &src, buffer, 88), nullptr);
  // A misaligned buffer loses its first bytes to alignment.
  EXPECT_EQ(koxmlInit(koxmltest::readSource, &src, buffer + 1, 88), nullptr);
  // With `buffer` on a four-byte boundary, moving from offset 1 up to 4 costs three bytes: 91 - 3
  // leaves exactly the required 88, while 88 - 3 leaves too few.
  EXPECT_NE(koxmlInit(koxmltest::readSource, &src, buffer + 1, 91), nullptr);
  // The accepted values have 0, 1 or 2 in each of the two lowest hex digits; a 3 or F there is
  // refused. The 0x121 among the good ones shows that a bit above these digits is let through.
  for (uint32_t bad : {0x03u, 0x0Fu, 0x30u, 0xF0u}) {
    EXPECT_EQ(koxmlInitOption(koxmltest::readSource, &src, buffer, sizeof buffer, bad), nullptr) << bad;
  }
  for (uint32_t good : {0x00u, 0x01u, 0x02u, 0x10u, 0x20u, 0x121u}) {
    EXPECT_NE(koxmlInitOption(koxmltest::readSource, &src, buffer, sizeof buffer, good), nullptr) << good;
  }

  // Zeroed memory with proper alignment but without the mark of an initialised reader. The
  // operations have to notice this before they use any other field.
  alignas(8) char junk[128] = {};
  koxmlReader* fake = reinterpret_cast<koxmlReader*>(junk);
  const char* t = nullptr;
  int kind = 7, line = 0;
  EXPECT_EQ(koxmlElOpenNext(fake, &t), -1);
  EXPECT_EQ(koxmlElClose(fake), -1);
  EXPECT_EQ(koxmlAttrNext(fake, &t), -1);
  EXPECT_EQ(koxmlAttrText(fake, &t), -1);
  EXPECT_EQ(koxmlElText(fake, &t), -1);
  EXPECT_EQ(koxmlElContent(fake, &t, &kind), -1);
  // This query answers 0 and not -1, so a loop that asks for more pieces ends on a bad reader as
  // well.
  EXPECT_EQ(koxmlMoreElContentAvailable(fake), 0);
  EXPECT_EQ(koxmlState(fake, &line, nullptr), -1);
  EXPECT_EQ(koxmlDestroy(fake), -1);
  EXPECT_EQ(koxmlElOpenNext(nullptr, &t), -1);
  EXPECT_EQ(t, nullptr);  // a refused call changes nothing

  Reader x("<a/>");
  EXPECT_EQ(koxmlElOpenNext(x.r, nullptr), -1);
  EXPECT_EQ(koxmlElContent(x.r, &t, nullptr), -1);
  EXPECT_EQ(koxmlElOpenNext(x.r, &t), 1);  // the refused calls left the reader as it was
}

TEST(KoxmlReader, EightBitStorageReplacesWhatDoesNotFitAByte) {
  // Stored as 8-bit, U+00E4 is the byte E4; U+20AC (decoded or referenced)
  // and a reference whose low byte would be "<" become "~". The names
  // still count as names and still match their end tags.
  const std::string doc = "\xEF\xBB\xBF<\xE2\x82\xAC\xC3\xA4 k='&#x13C;'>\xC3\xA4\xE2\x82\xAC&#x20AC;&#x100;</\xE2\x82\xAC\xC3\xA4>";
  WalkOptions o;
  o.options = KOXML_OPT_STORE_8BIT;
  koxmltest::Walk w = walk(doc, o);
  ASSERT_TRUE(w.ok);
  // The three "~" in the text are U+20AC itself, the reference to it and U+0100, whose low byte is
  // zero and would end the text early if it were stored.
  EXPECT_EQ(w.events, (Events{"open ~\xE4", "attr k=~", "text \xE4~~~", "close"}));
}

TEST(KoxmlReader, ByteOrderMarkSelectsUtf8WhateverTheDefault) {
  // C3 A4 is U+00E4 in UTF-8. Read as 8-bit it is the two characters U+00C3 and U+00A4, which
  // UTF-8 storage writes as C3 83 C2 A4.
  const std::string doc = "\xEF\xBB\xBF<a>\xC3\xA4</a>";
  WalkOptions o;
  o.options = KOXML_OPT_STORE_UTF8 | KOXML_OPT_DEFAULT_8BIT;
  EXPECT_EQ(walk(doc, o).events, (Events{"open a", "text \xC3\xA4", "close"}));
  // Without the mark the same bytes are two 8-bit characters.
  EXPECT_EQ(walk(doc.substr(3), o).events, (Events{"open a", "text \xC3\x83\xC2\xA4", "close"}));
}

TEST(KoxmlReader, DeclarationSelectsTheDecoder) {
  struct Case {
    uint32_t options;
    std::string doc;
    std::string text;
  };
  // Each text is a raw byte or byte pair whose stored form shows which decoder ran: E4 read as
  // 8-bit and stored as UTF-8 becomes C3 A4. The declared names are matched whatever their case,
  // and an unknown name leaves the default from the options in force.
  const Case cases[] = {
      // koxmlInit's defaults: 8-bit in and out unless the document says UTF-8.
      {KOXML_OPT_STORE_8BIT | KOXML_OPT_DEFAULT_8BIT, "<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA4</a>", "\xE4"},
      {KOXML_OPT_STORE_8BIT | KOXML_OPT_DEFAULT_8BIT, "<?xml version='1.0' encoding = \"Utf-8\" ?><a>\xC3\xA4</a>", "\xE4"},
      {KOXML_OPT_STORE_8BIT | KOXML_OPT_DEFAULT_8BIT, "<?xml version='1.0'?><a>\xC3\xA4</a>", "\xC3\xA4"},
      {KOXML_OPT_STORE_UTF8 | KOXML_OPT_DEFAULT_UTF8, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4</a>", "\xC3\xA4"},
      {KOXML_OPT_STORE_UTF8 | KOXML_OPT_DEFAULT_UTF8, "<?xml version='1.0' encoding='windows-1252'?><a>\xE4</a>", "\xC3\xA4"},
      {KOXML_OPT_STORE_UTF8 | KOXML_OPT_DEFAULT_UTF8, "<?xml version='1.0' encoding='us_ascii'?><a>\xE4</a>", "\xC3\xA4"},
      // Unknown names change nothing.
      {KOXML_OPT_STORE_UTF8 | KOXML_OPT_DEFAULT_8BIT, "<?xml version='1.0' encoding='koi8-r'?><a>\xE4</a>", "\xC3\xA4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    WalkOptions o;
    o.options = c.options;
    koxmltest::Walk w = walk(c.doc, o);
    ASSERT_TRUE(w.ok);
    // The XML declaration is delivered as a processing instruction named "xml", so the events are
    // that one, the open, the text and the close.
    ASSERT_EQ(w.events.size(), 4u);
    EXPECT_EQ(w.events[0].substr(0, 7), "pi xml ");
    EXPECT_EQ(w.events[2], "text " + c.text);
  }
}

TEST(KoxmlReader, DeclarationLongerThanTheAreaIsAnError) {
  // Without "<?" and "?>" the first declaration is 17 characters long and fits the 21 bytes with
  // its terminator. The second is 34 long and does not, and since it has to be held in one piece
  // this is an error and not a cut.
  WalkOptions o;
  o.bufferSize = 104;  // 21 bytes of text area with UTF-8 storage
  EXPECT_TRUE(walk("<?xml version='1.0'?><a/>", o).ok);
  EXPECT_FALSE(walk("<?xml version='1.0' encoding='UTF-8'?><a/>", o).ok);
}

// Every code point in the given byte order: `order` names the significance
// of each byte in stream order (1 most significant).
std::string ucs4(const std::u32string& text, const char* order) {
  // The digit at position i selects the shift: '1' shifts by 24 bits, '4' by 0. For "<", 3C, the
  // order "1234" gives 00 00 00 3C and "2143" gives 00 00 3C 00.
  std::string out;
  for (char32_t c : text) {
    for (int i = 0; i < 4; ++i) out.push_back((char)((c >> (8 * ('4' - order[i]))) & 0xFF));
  }
  return out;
}

// Code points from 0x10000 up become a surrogate pair. For U+1F600 the rest is F600: its upper
// bits, 3D, give D83D and its lower ten, 200, give DE00.
std::string utf16(const std::u32string& text, bool bigEndian) {
  std::string out;
  auto unit = [&](uint32_t u) {
    out.push_back((char)(bigEndian ? u >> 8 : u & 0xFF));
    out.push_back((char)(bigEndian ? u & 0xFF : u >> 8));
  };
  for (char32_t c : text) {
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

TEST(KoxmlReader, EncodingDetectionOfEveryByteOrder) {
  const std::u32string doc = U"<a k='\u00E4'>x\u20AC\U0001F600</a>";
  const Events expected{"open a", "attr k=\xC3\xA4", "text x\xE2\x82\xAC\xF0\x9F\x98\x80", "close"};
  const std::u32string bom = U"\uFEFF";
  // The documents without a mark have to be recognised by the bytes of their first "<". In the
  // last two, white space follows the mark, so the mark alone must decide; that white space yields
  // no event.
  const std::string inputs[] = {
      ucs4(doc, "1234"), ucs4(doc, "4321"), ucs4(doc, "2143"), ucs4(doc, "3412"),
      ucs4(bom + doc, "1234"), ucs4(bom + doc, "4321"), ucs4(bom + doc, "2143"), ucs4(bom + doc, "3412"),
      utf16(doc, true), utf16(doc, false), utf16(bom + doc, true), utf16(bom + doc, false),
      ucs4(bom + U"\n" + doc, "1234"), utf16(bom + U" " + doc, false),
  };
  int i = 0;
  for (const std::string& in : inputs) {
    SCOPED_TRACE(i++);
    koxmltest::Walk w = walk(in);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.events, expected);
  }
}

TEST(KoxmlReader, MalformedInputInOtherEncodingsEndsTheInput) {
  // The lengths are given explicitly because these byte strings contain zeros, at which a plain
  // literal would end. In `loneHigh` a D800 is followed by "y" instead of a low surrogate, and
  // `loneLow` has a DC00 with no high one before it.
  std::string loneHigh = utf16(U"<a>x", false) + std::string("\x00\xD8", 2) + utf16(U"y</a>", false);
  std::string loneLow = utf16(U"<a>x", true) + std::string("\xDC\x00", 2) + utf16(U"y</a>", true);
  std::string oddByte = utf16(U"<a>x</a>", false) + std::string("\x00", 1);
  // The four bytes are 0x200000 in big-endian order, beyond the last code point 0x10FFFF.
  std::string tooLarge = ucs4(U"<a>", "1234") + std::string("\x00\x20\x00\x00", 4) + ucs4(U"</a>", "1234");
  EXPECT_FALSE(walk(loneHigh).ok);
  EXPECT_FALSE(walk(loneLow).ok);
  EXPECT_FALSE(walk(tooLarge).ok);
  // Input after the root's end is never read.
  EXPECT_TRUE(walk(oddByte).ok);
  // Broken byte-order marks, other first bytes than "<", no input at all and a lone "<": none of
  // these may pass as a document. The one with a leading zero byte needs its length of 5.
  for (const std::string& doc : {std::string("\xEF\xBB<a/>"), std::string("\xFE<a/>"), std::string("\x00<a/>", 5),
                                 std::string("\x01<a/>"), std::string("x<a/>"), std::string(), std::string("<")}) {
    EXPECT_FALSE(walk(doc).ok) << doc;
  }
}

// ---- Verdict against xmllint ----------------------------------------------

struct CorpusDoc {
  const char* name;
  std::string doc;
};

// Takes the length from the array and not from the first zero, so the document with a zero byte in
// its text arrives whole; the -1 leaves out the literal's own terminator.
#define DOC(name, text) CorpusDoc{name, std::string(text, sizeof(text) - 1)}

// Holds no verdicts: xmllint supplies them when the test runs. A document belongs here only if
// reader and xmllint agree on it; a deliberate disagreement goes into differences(). Entries that
// start with "<" and do not contain "encoding" are also converted and read in other encodings.
const std::vector<CorpusDoc>& corpus() {
  static const std::vector<CorpusDoc> docs = {
      DOC("empty element", "<a/>"),
      DOC("start and end", "<a></a>"),
      DOC("attributes and text", "<a x=\"1\" y='2'>hi &amp; bye</a>"),
      DOC("declaration", "<?xml version=\"1.0\"?><a/>"),
      DOC("declaration utf-8 and layout", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <c a=\"v\"/>\n</root>\n"),
      DOC("standalone declaration", "<?xml version='1.0' encoding='utf-8' standalone='yes'?><a/>"),
      DOC("children", "<a><b/><c></c></a>"),
      DOC("all references", "<a>&#x41;&#66;&lt;&gt;&quot;&apos;&amp;&#x20AC;&#128512;</a>"),
      DOC("cdata", "<a><![CDATA[<not> & markup]]></a>"),
      DOC("cdata with brackets", "<a><![CDATA[]]]]><![CDATA[>]]]></a>"),
      DOC("comment", "<a><!-- comment - with dash --></a>"),
      DOC("comment before root", "<!-- before -->\n<a/>"),
      DOC("pi before root", "<?pi data?><a/>"),
      DOC("pi in content", "<a><?target some ? data?><?t?></a>"),
      DOC("mixed content", "<a>x <!-- c --> y<b>in</b>tail<![CDATA[c]]></a>"),
      DOC("utf-8 text and attribute", "<a b=\"&#x20AC;\xC3\xA4\">\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80</a>"),
      DOC("utf-8 names", "<\xC3\xA4 \xC3\xB6=\"\xC3\xBC\">t</\xC3\xA4>"),
      DOC("white space text", "<a>\t\r\n </a>"),
      DOC("spaces around equals", "<a b = \"1\" c\n=\n'2' />"),
      DOC("space in end tag", "<a></a >"),
      DOC("brackets in text", "<a>]] ]>]</a>"),
      DOC("deep nesting", "<a><b><c><d><e><f/></e></d></c></b></a>"),
      DOC("name characters", "<_x.y-z:1 a-b.c_d='1'/>"),
      DOC("prefixed name", "<p:a xmlns:p='urn:x' p:b='1'/>"),
      DOC("control references", "<a>&#9;&#10;&#13;</a>"),
      DOC("escaped attribute", "<a b=\"x&gt;y&lt;z&quot;&#60;\"/>"),
      DOC("quotes inside values", "<a b=\"'\" c='\"'/>"),
      DOC("greater than in value", "<a b='>'/>"),
      DOC("text around child", "<a>text<b>inner</b>tail</a>"),
      DOC("leading white space", "\n \t<a/>"),
      DOC("latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a \xE4='\xFC'>\xE4</a>"),
      DOC("comment after root", "<a/>\n<!-- trailing -->\n"),
      DOC("largest code point", "<a>&#x10FFFF;\xF4\x8F\xBF\xBF</a>"),
      DOC("bom and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>"),
      DOC("bom only", "\xEF\xBB\xBF<a>x</a>"),
      DOC("dash dash greater in text", "<a>--></a>"),
      DOC("nbsp and zero width", "<a>\xC2\xA0\xE2\x80\x8B</a>"),
      DOC("tab in attribute", "<a b=\"\t\"/>"),
      DOC("ten character reference", "<a>&#x0000041;&#000000065;</a>"),
      DOC("empty attribute", "<a b=''/>"),
      // Malformed.
      DOC("no input", ""),
      DOC("only white space", "  \n"),
      DOC("only a comment", "<!-- x -->"),
      DOC("only a declaration", "<?xml version=\"1.0\"?>"),
      DOC("unclosed", "<a>"),
      DOC("unclosed child", "<a><b></a>"),
      DOC("wrong end tag", "<a></b>"),
      DOC("crossed", "<a><b></a></b>"),
      DOC("end tag prefix", "<ab></a>"),
      DOC("end tag longer", "<a></ab>"),
      DOC("digit name", "<1a/>"),
      DOC("unquoted value", "<a b=1/>"),
      DOC("value missing", "<a b/>"),
      DOC("less than in value", "<a b=\"<\"/>"),
      DOC("unknown entity", "<a>&foo;</a>"),
      DOC("reference without semicolon", "<a>&amp</a>"),
      DOC("reference to zero", "<a>&#0;</a>"),
      DOC("reference to control", "<a>&#x1;</a>"),
      DOC("upper case x", "<a>&#X41;</a>"),
      DOC("digits then letters", "<a>&#65x;</a>"),
      DOC("empty reference", "<a>&;</a>"),
      DOC("reference beyond unicode", "<a>&#x110000;</a>"),
      DOC("control character", "<a>\x01</a>"),
      DOC("zero byte", "<a>\x00</a>"),
      DOC("doctype inside the root", "<a><!DOCTYPE a></a>"),
      DOC("unterminated cdata", "<a><![CDATA[x]]</a>"),
      DOC("lower case cdata", "<a><![cdata[x]]></a>"),
      DOC("cdata before root", "<![CDATA[x]]><a/>"),
      DOC("unterminated comment", "<a><!-- x -></a>"),
      DOC("bang other", "<a><!x></a>"),
      DOC("text before root", "text<a/>"),
      DOC("end tag first", "</a>"),
      DOC("no space between attributes", "<a x=\"1\"y=\"2\"/>"),
      DOC("invalid utf-8", "<a>\xC3\x28</a>"),
      DOC("overlong utf-8", "<a>\xE0\x80\x80</a>"),
      DOC("encoded surrogate", "<a>\xED\xA0\x80</a>"),
      DOC("stray continuation byte", "<a\x80/>"),
      DOC("mismatched quotes", "<a b='1\"/>"),
      DOC("end of input in end tag", "<a></a"),
      DOC("cdata end in text", "<a>]]></a>"),
      DOC("cdata end after cdata", "<a><![CDATA[ ]]> ]]></a>"),
      DOC("slash space", "<a/ >"),
      DOC("space before name", "< a/>"),
      DOC("space in end tag name", "<a></ a>"),
      DOC("pi without target", "<a><? x?></a>"),
      DOC("unterminated pi", "<a><?p x></a>"),
      DOC("pi only", "<?p x?>"),
      DOC("ampersand in value", "<a x=\"a&b\"/>"),
      DOC("control in value", "<a b=\"x\x01\"/>"),
      DOC("slash in start tag", "<a b='1' / >"),
      DOC("end of input in value", "<a b='1"),
  };
  return docs;
}

// Where the reader's verdict deliberately differs from xmllint's, each
// with the reader's verdict.
struct Difference {
  const char* why;
  std::string doc;
  // The reader's verdict only; xmllint's must be the opposite, which the test checks as well.
  bool readerAccepts;
};

const std::vector<Difference>& differences() {
  static const std::vector<Difference> d = {
      {"content after the root's end is never read", "<a/><b/>", true},
      {"content after the root's end is never read", "<a></a>junk", true},
      {"content after the root's end is never read", "<a/><", true},
      {"a declaration after leading white space is an ordinary PI", " <?xml version=\"1.0\"?><a/>", true},
      {"any PI after the start is ordinary, also one named xml", "<a><?xml version=\"1.0\"?></a>", true},
      {"any PI after the start is ordinary, also one named xml", "<a><?XML x?></a>", true},
      {"a reference holds at most 10 characters", "<a>&#x000000041;</a>", false},
      {"a reference holds at most 10 characters", "<a>&#0000000065;</a>", false},
      {"every code point from 0x80 is a name character", "<\xC3\x97/>", true},
      {"every code point from 0x80 is a name character", "<a\xE2\x80\x80" "b/>", true},
      {"every code point from 0x80 is a valid character", "<a>&#xD800;</a>", true},
      {"every code point from 0x80 is a valid character", "<a>&#xFFFE;</a>", true},
      {"no namespaces", "<a xmlns:p='urn:x' xmlns:p='urn:y'/>", true},
      {"document type declarations are refused", "<!DOCTYPE a><a/>", false},
      {"document type declarations are refused", "<?xml version='1.0'?>\n<!DOCTYPE a [<!ELEMENT a EMPTY>]><a/>", false},
      // The reader keeps only the attribute being read, so it cannot see
      // a second one of the same name.
      {"attributes are not remembered", "<a x=\"1\" x=\"2\"/>", true},
      // The comment states take "--" inside a comment as text.
      {"a double hyphen inside a comment is text", "<a><!-- a -- b --></a>", true},
      {"a double hyphen inside a comment is text", "<a><!-- a ---></a>", true},
      // The declaration is examined for its encoding only.
      {"the declaration is not validated", "<?xml?><a/>", true},
      {"the declaration is not validated", "<?xml version=\"1.0\" bogus?><a/>", true},
  };
  return d;
}

TEST(KoxmlReaderCorpus, VerdictEqualsXmllint) {
  // Every expected verdict comes from xmllint, so the test stops here if the program cannot be
  // run.
  ASSERT_EQ(system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is needed, see scripts/setup";
  int wellFormed = 0, malformed = 0;
  for (const CorpusDoc& c : corpus()) {
    SCOPED_TRACE(c.name);
    bool expected = koxmltest::xmllintAccepts(c.doc);
    EXPECT_EQ(walk(c.doc).ok, expected);
    // The whole verdict must not depend on the buffer and read sizes.
    WalkOptions small;
    // Reads of at most 7 bytes cut tags, references and CDATA marks at changing places, so a
    // verdict that depended on seeing a construct whole would change here.
    small.bufferSize = 420;
    small.maxChunk = 7;
    EXPECT_EQ(walk(c.doc, small).ok, expected);
    (expected ? wellFormed : malformed)++;
  }
  // Lower limits for both groups: if xmllint gave the same answer to everything, one of the two
  // counts would stay at 0.
  EXPECT_GE(wellFormed, 35);
  EXPECT_GE(malformed, 45);
}

TEST(KoxmlReaderCorpus, ExpectedDifferencesFromXmllint) {
  for (const Difference& d : differences()) {
    SCOPED_TRACE(d.doc);
    SCOPED_TRACE(d.why);
    EXPECT_EQ(walk(d.doc).ok, d.readerAccepts);
    // Fails when xmllint comes to the reader's verdict too; the entry then no longer documents a
    // difference.
    EXPECT_NE(koxmltest::xmllintAccepts(d.doc), d.readerAccepts) << "no longer a difference";
  }
}

// The corpus in UTF-16 (both byte orders, with byte-order mark), UTF-16
// without mark after an XML declaration, and UCS-4 big-endian: same verdict
// as xmllint and the same events as the UTF-8 original.
TEST(KoxmlReaderCorpus, OtherEncodingsGiveTheSameVerdictAndEvents) {
  struct Target {
    const char* iconvName;
    const char* prefix;     // prepended to the UTF-8 source
    bool needsDeclaration;  // xmllint detects the encoding only from "<?"
  };
  // The prefix is U+FEFF in UTF-8 and is converted along with the document, so it comes out as the
  // byte-order mark of the target encoding.
  const Target targets[] = {
      {"UTF-16LE", "\xEF\xBB\xBF", false},
      {"UTF-16BE", "\xEF\xBB\xBF", false},
      {"UTF-16LE", "", true},
      {"UTF-16BE", "", true},
      {"UCS-4", "", false},
  };
  int compared = 0;
  for (const Target& t : targets) {
    for (const CorpusDoc& c : corpus()) {
      // Documents that name their own encoding or start with white space
      // (no "<" for the detection) stay UTF-8-only.
      if (c.doc.empty() || c.doc.find("encoding") != std::string::npos || c.doc[0] != '<') continue;
      bool hasDeclaration = c.doc.rfind("<?xml", 0) == 0;
      // Sorts both ways: documents with a declaration go only to the two UTF-16 targets without a
      // mark, those without one only to the marked and the UCS-4 targets.
      if (t.needsDeclaration != hasDeclaration) continue;
      std::string converted;
      if (!koxmltest::iconvFromUtf8(t.prefix + c.doc, t.iconvName, &converted)) continue;  // not valid UTF-8
      SCOPED_TRACE(std::string(t.iconvName) + (t.prefix[0] ? " with mark: " : ": ") + c.name);
      bool expected = koxmltest::xmllintAccepts(converted);
      koxmltest::Walk w = walk(converted);
      EXPECT_EQ(w.ok, expected);
      // Events are compared for accepted documents only; for a refused one the verdict is all that
      // has to agree.
      if (expected) {
        EXPECT_EQ(w.events, walk(c.doc).events);
      }
      ++compared;
    }
  }
  // Skipped documents pass silently, so this floor catches the case where conversions fail and
  // hardly anything is compared.
  EXPECT_GE(compared, 100);
}

// ---- Streaming ------------------------------------------------------------

std::string streamingDocument() {
  std::string d = "<root a='1' long='";
  // Decoded, each round adds "v&" and the number: 300 * 2 + 10 + 180 + 600 = 1390 bytes, more than
  // a buffer of 1369 bytes can hold at once, so there the value has to come in pieces.
  for (int i = 0; i < 300; ++i) d += "v&amp;" + std::to_string(i);
  d += "'>\n";
  for (int i = 0; i < 40; ++i) {
    d += "  <item n=\"" + std::to_string(i) + "\">text " + std::string((size_t)i * 7, 'x') + " &lt;&#x20AC;</item>\n";
    // The fill character is "-" for even i and "." for odd i, since '-' + 1 is '.'. Long runs of
    // hyphens put many false starts of "-->" across the read borders; the brackets and question
    // marks below do the same for "]]>" and "?>".
    d += "  <!-- comment " + std::string((size_t)i * 5, '-' + (i % 2)) + " -->\n";
    d += "  <![CDATA[cdata ]] ] " + std::string((size_t)i * 3, 'c') + "]]>";
    d += "<?proc " + std::string((size_t)i * 4, '?') + " ?>\n";
  }
  d += "  <deep><er><est>x</est></er></deep>\n</root>";
  return d;
}

// Trailing white space before markup is removed from the piece that ends
// there; once an earlier piece has been handed out it keeps its spaces.
Events withoutTrailingSpace(Events e) {
  for (std::string& s : e) {
    // Only text events are trimmed. The loop stops at the five characters of the "text " prefix,
    // so a piece of white space alone becomes an empty text and does not lose its kind.
    if (s.rfind("text ", 0) == 0) {
      while (s.size() > 5 && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    }
  }
  return e;
}

TEST(KoxmlReaderStreaming, ShortReadsAndSmallBuffersGiveTheSameEvents) {
  const std::string doc = streamingDocument();
  const koxmltest::Walk whole = walk(doc);
  ASSERT_TRUE(whole.ok);
  // Makes sure the reference walk really delivered the many pieces, since the comparisons below
  // are only worth as much as this list.
  ASSERT_GT(whole.events.size(), 200u);
  uint32_t seed = testsupport::testSeed(0x5EED);
  for (uint32_t size : {128u, 200u, 408u, 409u, 1368u, 1369u, 3088u, 3089u}) {
    for (size_t chunk : {1u, 3u, 7u}) {
      SCOPED_TRACE("buffer " + std::to_string(size) + ", reads of 1.." + std::to_string(chunk));
      WalkOptions o;
      o.bufferSize = size;
      o.maxChunk = chunk;
      // Each of the 24 combinations of buffer and read size gets a seed of its own, so the read
      // lengths differ from one to the next.
      o.seed = seed++;
      koxmltest::Walk w = walk(doc, o);
      ASSERT_TRUE(w.ok);
      EXPECT_EQ(withoutTrailingSpace(w.events), withoutTrailingSpace(whole.events));
    }
  }
}

TEST(KoxmlReaderStreaming, ElTextStreamsInPiecesWithoutLosingAByte) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + " &amp; more\n";
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "line " + std::to_string(i) + " & more\n";
  const std::string doc = "<a>" + text + "<![CDATA[<raw>]]>" + text + "<b/></a>";
  // The text is expected once before and once after the CDATA content, with nothing at the joins:
  // koxmlElText must not show where one kind of content ends.
  expected = expected + "<raw>" + expected;
  for (uint32_t size : {90u, 150u, 500u, 5000u}) {
    SCOPED_TRACE(size);
    std::vector<char> buffer(size);
    Source src;
    src.data = doc;
    src.maxChunk = 5;
    koxmlReader* r = koxmlInitOption(koxmltest::readSource, &src, buffer.data(), size, 0);
    const char* t;
    ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
    std::string got;
    int n;
    while ((n = koxmlElText(r, &t)) > 0) {
      // Each piece has to be terminated exactly at its reported length, so that callers may use it
      // as a C string.
      EXPECT_EQ(strlen(t), (size_t)n);
      got.append(t, (size_t)n);
      // Leaves the loop without another call once nothing more is announced. If the announcement
      // came too early to an end, `got` would be short and the comparison below would fail.
      if (!koxmlMoreElContentAvailable(r)) break;
    }
    ASSERT_GE(n, 0);
    EXPECT_EQ(got, expected);
    // The child must still be unread: finding the end of the text may not consume the start tag
    // behind it.
    ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
    EXPECT_STREQ(t, "b");
  }
}

TEST(KoxmlReaderStreaming, ReadAllJoinsThePiecesOfTextAndValues) {
  std::string value(300, 'v');
  std::string text;
  for (int i = 0; i < 200; ++i) text += "t" + std::to_string(i) + "&amp;";
  // With 120 bytes neither the value of 300 characters nor the text fits, so koxmlReadAll has to
  // call the piece function it is given repeatedly.
  std::vector<char> buffer(120);
  Source src;
  src.data = "<a k='" + value + "'>" + text + "<b/></a>";
  koxmlReader* r = koxmlInitOption(koxmltest::readSource, &src, buffer.data(), (uint32_t)buffer.size(), 0);
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
  ASSERT_EQ(koxmlAttrNext(r, &t), 1);
  kobuf out;
  ASSERT_TRUE(kobufInit(&out, 0));
  EXPECT_EQ(koxmlReadAll(r, &out, koxmlAttrText), 0);
  // The data is used as a C string here, so koxmlReadAll must leave a terminator behind the joined
  // pieces.
  EXPECT_EQ(std::string((const char*)out.data), value);
  // Empties the buffer so that the length checked below counts the element text alone.
  kobufClear(&out);
  EXPECT_EQ(koxmlReadAll(r, &out, koxmlElText), 0);
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "t" + std::to_string(i) + "&";
  EXPECT_EQ(out.length, expected.size());
  EXPECT_EQ(std::string((const char*)out.data), expected);
  ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
  EXPECT_STREQ(t, "b");
  EXPECT_EQ(koxmlReadAll(r, &out, nullptr), -1);
  kobufFree(&out);

  Source bad;
  bad.data = "<a>x&bad;</a>";
  // Sets up a new reader in the same buffer, which ends the use of the previous one.
  r = koxmlInitOption(koxmltest::readSource, &bad, buffer.data(), (uint32_t)buffer.size(), 0);
  ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
  ASSERT_TRUE(kobufInit(&out, 0));
  // The "x" before the unknown reference is readable, yet the result must be -1 and not a
  // shortened text that looks complete.
  EXPECT_EQ(koxmlReadAll(r, &out, koxmlElText), -1);
  kobufFree(&out);
}

// A read callback that claims more bytes than it was asked for must not
// make the reader run past its cache.
int32_t overclaimingRead(void* arg, void* dst, int32_t count) {
  // The first call delivers a document start and the later ones answer 0, the end of the input.
  // The callback itself writes no more than `count` bytes, which must be at least 3; only the
  // number it returns is four times too large.
  int* calls = static_cast<int*>(arg);
  if ((*calls)++ > 0) return 0;
  memcpy(dst, "<a>", 3);
  memset(static_cast<char*>(dst) + 3, 'x', (size_t)count - 3);
  return count * 4;
}

TEST(KoxmlReaderStreaming, OverclaimingReadCallbackIsClamped) {
  std::vector<char> buffer(500);
  int calls = 0;
  koxmlReader* r = koxmlInitOption(overclaimingRead, &calls, buffer.data(), (uint32_t)buffer.size(), 0);
  const char* t;
  ASSERT_EQ(koxmlElOpenNext(r, &t), 1);
  EXPECT_EQ(koxmlElText(r, &t), -1);  // the cache's 32 bytes, then the input ends inside text
}

}  // namespace
