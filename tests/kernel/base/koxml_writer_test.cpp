// XML writer: layout, escaping, attributes, validation, flushing, failing
// allocations, and documents that xmllint and the reader accept.
#include "kernel/base/koxml_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kernel/base/koxml_reader.h"
#include "support/koxml_walk.h"

namespace {

// Allocation callbacks that count, can fail the n-th call, and guard every
// block with a canary so a write past a buffer shows at free.
struct AllocState {
  // Counts every call to testAlloc, the failed one included, so the value after a clean run is
  // also the number of failure points to try.
  int calls = 0;
  // Blocks handed out and not yet freed; it has to be back at 0 when a test ends.
  int live = 0;
  int failAt = -1;  // the call (from 0) that fails; -1 never
  // Set only inside testFree, so a damaged block is noticed when it is freed and not at the moment
  // of the write.
  bool overrun = false;
};
// The callbacks take no context argument, so their state has to be global.
AllocState g;

// Bytes of guard behind each block; a write that lands further than this past the end goes
// unnoticed.
constexpr uint32_t kCanary = 16;

void* testAlloc(uint32_t size) {
  // The old count is compared, so failAt 0 fails the very first call. The counter then moves on
  // and later calls succeed, which means exactly one allocation fails per run.
  if (g.calls++ == g.failAt) return nullptr;
  // A block is a 4-byte size, the payload, then the guard. For size 10 that makes 30 bytes:
  // payload at offset 4, guard at offsets 14 to 29.
  auto* p = static_cast<unsigned char*>(malloc(sizeof(uint32_t) + size + kCanary));
  memcpy(p, &size, sizeof size);
  memset(p + sizeof size + size, 0xA5, kCanary);
  // Not zeroed: the writer must zero what it relies on.
  memset(p + sizeof size, 0xEE, size);
  g.live++;
  return p + sizeof size;
}

void testFree(void* mem) {
  if (!mem) return;
  // Steps back over the stored size to the pointer malloc returned, so only blocks from testAlloc
  // may come here.
  auto* p = static_cast<unsigned char*>(mem) - sizeof(uint32_t);
  uint32_t size;
  memcpy(&size, p, sizeof size);
  for (uint32_t i = 0; i < kCanary; ++i) {
    if (p[sizeof size + size + i] != 0xA5) g.overrun = true;
  }
  g.live--;
  free(p);
}

class KoxmlWriter : public ::testing::Test {
 protected:
  // Clears counters and failAt left by the previous test.
  void SetUp() override { g = AllocState{}; }
  // Runs after every test, so each writer that was begun must also be ended, and each returned
  // text freed, or the test fails here.
  void TearDown() override {
    EXPECT_EQ(g.live, 0) << "blocks leaked";
    EXPECT_FALSE(g.overrun) << "written past a block";
  }
  // Ends the document and answers its text ("" after an error).
  static std::string end(koxmlWriter* w, int* result = nullptr) {
    // Preset to null so that an end which yields no output can be told from one that returns a
    // text.
    char* data = nullptr;
    uint32_t length = 0;
    int r = koxmlWrDocEnd(w, &data, &length);
    if (result) *result = r;
    std::string text = data ? std::string(data, length) : std::string();
    if (data) {
      // The text is terminated by a zero byte that length does not count.
      EXPECT_EQ(data[length], 0);
      // The finished text belongs to the caller and comes from the allocator given to
      // koxmlWrDocBegin, so it goes back through testFree.
      testFree(data);
    }
    return text;
  }
  static koxmlWriter* begin() {
    koxmlWriter* w = nullptr;
    EXPECT_EQ(koxmlWrDocBegin(testAlloc, testFree, &w), 0);
    return w;
  }
};

// No line break at the end: the writer puts the break in front of a tag, so a document does not
// end with one either.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST_F(KoxmlWriter, RootWithOneEmptyChildIsLaidOutOnLines) {
  koxmlWriter* w = begin();
  EXPECT_EQ(koxmlWrTagBegin(w, "root", nullptr, nullptr), 0);
  EXPECT_EQ(koxmlWrTag(w, "child", nullptr, nullptr), 0);
  EXPECT_EQ(koxmlWrTagEnd(w, "root"), 0);
  EXPECT_EQ(end(w), kDecl + "\r\n<root>\r\n\t<child/>\r\n</root>");
}

TEST_F(KoxmlWriter, NestingTextAndSameLineEnds) {
  koxmlWriter* w = begin();
  koxmlWrTagBegin(w, "a", "v=\"1\"", nullptr);
  koxmlWrTagBegin(w, "b", nullptr, nullptr);
  koxmlWrTag(w, "c", nullptr, "x<y");
  // Begin followed directly by end gives <d></d>, whereas koxmlWrTag without text gives the short
  // form, as in <c/>. The end tag moves to its own line only when child elements were written, as
  // for b and a.
  koxmlWrTagBegin(w, "d", nullptr, nullptr);
  koxmlWrTagEnd(w, "d");
  koxmlWrTagBegin(w, "e", nullptr, "t");
  koxmlWrTagEnd(w, "e");
  koxmlWrTagBegin(w, "f", nullptr, nullptr);
  koxmlWrTagText(w, "u&v");
  koxmlWrTagEnd(w, "f");
  koxmlWrTagEnd(w, "b");
  koxmlWrTagEnd(w, "a");
  EXPECT_EQ(end(w), kDecl +
                        "\r\n<a v=\"1\">"
                        "\r\n\t<b>"
                        "\r\n\t\t<c>x&lt;y</c>"
                        "\r\n\t\t<d></d>"
                        "\r\n\t\t<e>t</e>"
                        "\r\n\t\t<f>u&amp;v</f>"
                        "\r\n\t</b>"
                        "\r\n</a>");
}

TEST_F(KoxmlWriter, EscapingOfTextAttributesAndNames) {
  koxmlWriter* w = begin();
  // Attributes are set before their tag: they wait in the writer and go out, in call order, with
  // the next tag written.
  EXPECT_EQ(koxmlWrAttrText(w, "q", "a&b\"c"), 0);
  EXPECT_EQ(koxmlWrAttrText(w, "all", "<>&\"'"), 0);
  // A space is not allowed in an XML name and comes out as an underscore.
  EXPECT_EQ(koxmlWrTag(w, "my elem", nullptr, "<>&\"'"), 0);
  EXPECT_EQ(koxmlWrTag(w, " lead", nullptr, nullptr), 0);
  EXPECT_EQ(end(w), kDecl +
                        "\r\n<my_elem q=\"a&amp;b&quot;c\" all=\"&lt;&gt;&amp;&quot;&apos;\">"
                        "&lt;&gt;&amp;&quot;&apos;</my_elem>\r\n<_lead/>");
}

TEST_F(KoxmlWriter, NumericAttributes) {
  const int16_t z16[] = {1, -2, 3};
  const int8_t z8 = -128;
  const int64_t z64[] = {INT64_MIN, 0, INT64_MAX};
  const float f[] = {1.5f, -0.25f};
  const double d = 2.0;
  koxmlWriter* w = begin();
  EXPECT_EQ(koxmlWrAttrZxx(w, "s", z16, 2, 3), 0);
  EXPECT_EQ(koxmlWrAttrZxx(w, "b", &z8, 1, 1), 0);
  EXPECT_EQ(koxmlWrAttrZxx(w, "l", z64, 8, 3), 0);
  // An element size of 3 is refused. The refusal leaves the writer usable: x is missing from the
  // output and the following calls succeed.
  EXPECT_EQ(koxmlWrAttrZxx(w, "x", z16, 3, 1), -1);
  EXPECT_EQ(koxmlWrAttrZ32(w, "i", INT32_MIN), 0);
  EXPECT_EQ(koxmlWrAttrZ64(w, "j", -5), 0);
  EXPECT_EQ(koxmlWrAttrFloat(w, "f", 0.5f), 0);
  EXPECT_EQ(koxmlWrAttrDouble(w, "d", -1.25), 0);
  EXPECT_EQ(koxmlWrAttrReal(w, "fa", f, 4, 2), 0);
  EXPECT_EQ(koxmlWrAttrReal(w, "da", &d, 8, 1), 0);
  // Reals are accepted with size 4 or 8 here; size 2 is refused and "bad" does not appear.
  EXPECT_EQ(koxmlWrAttrReal(w, "bad", &d, 2, 1), -1);
  EXPECT_EQ(koxmlWrAttrZxx(w, "zero", z16, 2, 0), 0);  // at least one element
  EXPECT_EQ(koxmlWrTag(w, "n", nullptr, nullptr), 0);
  EXPECT_EQ(end(w), kDecl +
                        "\r\n<n s=\"1,-2,3\" b=\"-128\" l=\"-9223372036854775808,0,9223372036854775807\""
                        " i=\"-2147483648\" j=\"-5\" f=\"0.500000\" d=\"-1.250000\" fa=\"1.500000,-0.250000\""
                        " da=\"2.000000\" zero=\"1\"/>");
}

TEST_F(KoxmlWriter, SeventeenAttributesUseOneAllocatedEntryInOrder) {
  koxmlWriter* w = begin();
  // Taken after begin, so the allocations of koxmlWrDocBegin are not counted.
  int before = g.calls;
  std::string expected = kDecl + "\r\n<t";
  std::vector<std::string> names;
  // All names are built first, so the pointers passed below stay valid until the tag has been
  // written.
  for (int i = 0; i < 17; ++i) names.push_back("a" + std::to_string(i));
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(koxmlWrAttrZ32(w, names[(size_t)i].c_str(), i), 0);
    expected += " " + names[(size_t)i] + "=\"" + std::to_string(i) + "\"";
  }
  EXPECT_EQ(g.calls - before, 1);
  int liveWithEntry = g.live;
  EXPECT_EQ(koxmlWrTag(w, "t", nullptr, nullptr), 0);
  EXPECT_LE(g.live, liveWithEntry);  // the entry is freed after the tag (the output may have grown)
  // The slots are reusable for the next tag.
  EXPECT_EQ(koxmlWrAttrZ32(w, "k", 1), 0);
  EXPECT_EQ(koxmlWrTag(w, "u", nullptr, nullptr), 0);
  expected += "/>\r\n<u k=\"1\"/>";
  EXPECT_EQ(end(w), expected);
}

TEST_F(KoxmlWriter, Latin1TextIsConvertedToUtf8) {
  koxmlWriter* w = begin();
  // A lone 0xFC is not valid UTF-8, so it is taken as Latin-1 and becomes the two bytes C3 BC.
  EXPECT_EQ(koxmlWrAttrText(w, "v", "\xFC"), 0);
  EXPECT_EQ(koxmlWrTag(w, "a", nullptr, "K\xE4se"), 0);
  EXPECT_EQ(koxmlWrTag(w, "b", nullptr, "\xC3\xA4\xE2\x82\xAC"), 0);  // already UTF-8: unchanged
  EXPECT_EQ(end(w), kDecl + "\r\n<a v=\"\xC3\xBC\">K\xC3\xA4se</a>\r\n<b>\xC3\xA4\xE2\x82\xAC</b>");
}

TEST_F(KoxmlWriter, InvalidTextIsAFinalError) {
  struct Case {
    const char* what;
    void (*write)(koxmlWriter*);
  };
  // Captureless lambdas convert to the plain function pointer in Case. The last cases hold
  // sequences that would end or break their construct and cannot be escaped there: ]]> in CDATA,
  // -- in a comment, ?> in a processing instruction. A lone 0xE4 is an error in CDATA, although
  // element text converts it.
  const Case cases[] = {
      {"control in element text", [](koxmlWriter* w) { koxmlWrTag(w, "a", nullptr, "x\x01y"); }},
      {"control in attribute", [](koxmlWriter* w) { koxmlWrAttrText(w, "a", "\x1F"); koxmlWrTag(w, "a", nullptr, nullptr); }},
      {"control in name", [](koxmlWriter* w) { koxmlWrTag(w, "a\x02", nullptr, nullptr); }},
      {"control in tag text", [](koxmlWriter* w) { koxmlWrTagText(w, "\x7F"); }},
      {"control in cdata", [](koxmlWriter* w) { koxmlWrTagCData(w, "a", "\x01", 1); }},
      {"invalid utf-8 in cdata", [](koxmlWriter* w) { koxmlWrTagCData(w, nullptr, "\xE4", 1); }},
      {"cdata end in cdata", [](koxmlWriter* w) { koxmlWrTagCData(w, "a", "x]]>y", 5); }},
      {"double hyphen in comment", [](koxmlWriter* w) { koxmlWrTagComment(w, "a--b"); }},
      {"hyphen before comment end", [](koxmlWriter* w) { koxmlWrTagComment(w, "a-"); }},
      {"pi end in pi data", [](koxmlWriter* w) { koxmlWrTagPI(w, "p", "a?>b", 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    koxmlWriter* w = begin();
    koxmlWrTagBegin(w, "r", nullptr, nullptr);
    c.write(w);
    // This call is valid in itself; it fails because the writer remembers the earlier error.
    EXPECT_EQ(koxmlWrTag(w, "later", nullptr, nullptr), -1);
    EXPECT_EQ(koxmlWrTagEnd(w, "r"), -1);
    char* data;
    uint32_t length;
    EXPECT_EQ(koxmlWrGetDataPtr(w, &data, &length), -1);
    int result;
    // A failed document still has to be ended, since that releases the writer; TearDown would
    // otherwise report the blocks.
    EXPECT_EQ(end(w, &result), "");
    EXPECT_EQ(result, -1);
  }
}

TEST_F(KoxmlWriter, CDataCommentAndProcessingInstruction) {
  koxmlWriter* w = begin();
  koxmlWrTagBegin(w, "r", nullptr, nullptr);
  EXPECT_EQ(koxmlWrTagCData(w, "c", "<&>]]x", 100), 0);  // up to the terminator
  // The length cuts the data to abc, and without a name the section is written with no element
  // around it.
  EXPECT_EQ(koxmlWrTagCData(w, nullptr, "abcdef", 3), 0);
  EXPECT_EQ(koxmlWrTagComment(w, " note "), 0);
  // Four bytes of the data are used, giving "data". Processing instructions start on a new
  // indented line, while the comment above stays on the current one.
  EXPECT_EQ(koxmlWrTagPI(w, "p", "data here", 4), 0);
  EXPECT_EQ(koxmlWrTagPI(w, "q", nullptr, 0), 0);
  koxmlWrTagEnd(w, "r");
  EXPECT_EQ(end(w), kDecl +
                        "\r\n<r>\r\n\t<c><![CDATA[<&>]]x]]></c><![CDATA[abc]]><!-- note -->"
                        "\r\n\t<?p data?>\r\n\t<?q?>\r\n</r>");
}

TEST_F(KoxmlWriter, LengthCanBeReadAndCutBack) {
  koxmlWriter* w = begin();
  uint32_t before;
  ASSERT_EQ(koxmlWrGetLength(w, &before), 0);
  EXPECT_EQ(before, kDecl.size());
  koxmlWrTag(w, "gone", nullptr, "x");
  uint32_t after;
  koxmlWrGetLength(w, &after);
  EXPECT_GT(after, before);
  // The length can only be reduced; the refused call does not spoil the writer.
  EXPECT_EQ(koxmlWrSetLength(w, after + 1), -1);
  EXPECT_EQ(koxmlWrSetLength(w, before), 0);
  char* data;
  uint32_t length;
  ASSERT_EQ(koxmlWrGetDataPtr(w, &data, &length), 0);
  // Built without the length, so this also shows that the text is terminated at the cut. The
  // pointer still belongs to the writer and is not freed here.
  EXPECT_EQ(std::string(data), kDecl);
  koxmlWrTag(w, "kept", nullptr, nullptr);
  EXPECT_EQ(end(w), kDecl + "\r\n<kept/>");
}

// Flush callback: output arrives in pieces and is appended to the string registered as arg.
void collect(const char* data, uint32_t length, void* arg) { static_cast<std::string*>(arg)->append(data, length); }

// Must write the same bytes on every call, because tests compare runs and count allocations across
// them.
void writeSample(koxmlWriter* w) {
  koxmlWrAttrText(w, "name", "x & \"y\"");
  koxmlWrTagBegin(w, "root", nullptr, nullptr);
  // Fifty items bring the text to well over 2000 bytes, so output does not stay trivially small.
  for (int i = 0; i < 50; ++i) {
    koxmlWrAttrZ32(w, "i", i);
    koxmlWrTag(w, "item", nullptr, "text <with> & markup \xE4");
  }
  koxmlWrTagCData(w, "raw", "if (a < b && c > d)", 64);
  koxmlWrTagComment(w, " done ");
  koxmlWrTagEnd(w, "root");
}

TEST_F(KoxmlWriter, FlushCallbackStreamsTheSameDocument) {
  koxmlWriter* w = begin();
  writeSample(w);
  const std::string whole = end(w);

  std::string streamed;
  w = begin();
  EXPECT_EQ(koxmlWrSetFlushCallback(w, collect, &streamed), 0);
  EXPECT_EQ(streamed, kDecl);  // pending output goes out at once
  // A callback can be set once; even the same one is refused the second time.
  EXPECT_EQ(koxmlWrSetFlushCallback(w, collect, &streamed), -1);
  char* data;
  uint32_t length;
  // Once output is streamed, neither the data nor its length can be asked for.
  EXPECT_EQ(koxmlWrGetDataPtr(w, &data, &length), -1);
  EXPECT_EQ(koxmlWrGetLength(w, &length), -1);
  writeSample(w);
  // Reset so that the check after koxmlWrDocEnd shows no buffer is handed out when streaming.
  data = nullptr;
  EXPECT_EQ(koxmlWrDocEnd(w, &data, &length), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(streamed, whole);
}

// Every allocation of a document fails in turn: the failure is reported
// by the operations and koxmlWrDocEnd, nothing leaks, nothing overruns.
TEST_F(KoxmlWriter, FailingAllocationsAreReported) {
  // A run without failures first, to learn how many allocations the document takes.
  koxmlWriter* w = begin();
  writeSample(w);
  for (int i = 0; i < 17; ++i) koxmlWrAttrZ32(w, "a", i);
  koxmlWrTag(w, "many", nullptr, nullptr);
  const std::string whole = end(w);
  const int total = g.calls;
  ASSERT_GT(total, 5);
  for (int failAt = 0; failAt < total; ++failAt) {
    SCOPED_TRACE(failAt);
    // Restarts the call count, so that failAt means the same allocation as in the clean run.
    g = AllocState{};
    g.failAt = failAt;
    koxmlWriter* x = nullptr;
    if (koxmlWrDocBegin(testAlloc, testFree, &x) != 0) {
      // When koxmlWrDocBegin fails there is no writer to end, so it must have freed its own
      // partial blocks.
      EXPECT_EQ(g.live, 0);
      continue;
    }
    writeSample(x);
    // Seventeen attributes need an allocation of their own, which puts that one among the failure
    // points.
    for (int i = 0; i < 17; ++i) koxmlWrAttrZ32(x, "a", i);
    EXPECT_EQ(koxmlWrTag(x, "many", nullptr, nullptr), -1);
    int result;
    EXPECT_EQ(end(x, &result), "");
    EXPECT_EQ(result, -1);
    // Checked in each round, because the next one resets g and TearDown would see only the final
    // state.
    EXPECT_EQ(g.live, 0);
    EXPECT_FALSE(g.overrun);
  }
  g = AllocState{};
}

TEST_F(KoxmlWriter, RefusedArguments) {
  koxmlWriter* w = nullptr;
  EXPECT_EQ(koxmlWrDocBegin(nullptr, testFree, &w), -1);
  EXPECT_EQ(koxmlWrDocBegin(testAlloc, nullptr, &w), -1);
  EXPECT_EQ(koxmlWrDocBegin(testAlloc, testFree, nullptr), -1);
  EXPECT_EQ(koxmlWrTag(nullptr, "a", nullptr, nullptr), -1);
  EXPECT_EQ(koxmlWrAttrText(nullptr, "a", "b"), -1);
  EXPECT_EQ(koxmlWrDocEnd(nullptr, nullptr, nullptr), -1);
  w = begin();
  EXPECT_EQ(koxmlWrAttrText(w, nullptr, "b"), -1);
  EXPECT_EQ(koxmlWrAttrText(w, "a", nullptr), -1);
  EXPECT_EQ(koxmlWrAttrZxx(w, "a", nullptr, 4, 1), -1);
  EXPECT_EQ(koxmlWrSetFlushCallback(w, nullptr, nullptr), -1);
  // Unlike the refused calls above, a missing tag name counts as success.
  EXPECT_EQ(koxmlWrTag(w, nullptr, nullptr, nullptr), 0);  // no name: nothing written
  EXPECT_EQ(end(w), kDecl);
  // Ending without somewhere to put the output frees it.
  w = begin();
  // The call reports an error yet still releases writer and output, which TearDown confirms.
  EXPECT_EQ(koxmlWrDocEnd(w, nullptr, nullptr), -1);
}

TEST(KoxmlWriterChars, ValidCharactersAndReplacement) {
  struct Case {
    uint32_t cp;
    int valid;
  };
  // Both sides of each limit: below 0x20 only tab, line feed and carriage return are valid, 0x7F
  // is not, and the range ends at 0x1FFFFF, the largest value 21 bits can hold.
  const Case cases[] = {{0x09, 1}, {0x0A, 1}, {0x0D, 1}, {0x20, 1}, {0x7E, 1}, {0x00, 0}, {0x01, 0}, {0x1F, 0},
                        {0x7F, 0}, {0x80, 1}, {0xFFFF, 1}, {0x1FFFFF, 1}, {0x200000, 0}, {0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    // Preset to a value that is neither answer, so a flag left unwritten would show.
    int flag = -1;
    EXPECT_EQ(koxmlIsValidChar(c.cp, &flag), c.valid) << c.cp;
    EXPECT_EQ(flag, c.valid) << c.cp;
  }
  EXPECT_EQ(koxmlIsValidChar(0x41, nullptr), 1);

  char text[] = "a\x01\x1F\x7F\tb\xC3\xA4\r\n";
  // The limit of 100 is larger than the text, so work stops at the terminator and the result is
  // the 10 bytes looked at, not the 3 replaced. Bytes of multi-byte characters are left alone.
  EXPECT_EQ(kostrReplaceNonPrint(text, 100, '?'), strlen(text));
  EXPECT_STREQ(text, "a???\tb\xC3\xA4\r\n");
  char part[] = "\x01\x02\x03";
  // Here the limit comes first: two bytes are replaced and the third keeps its value.
  EXPECT_EQ(kostrReplaceNonPrint(part, 2, '.'), 2u);
  EXPECT_STREQ(part, "..\x03");
  EXPECT_EQ(kostrReplaceNonPrint(nullptr, 5, '.'), 0u);
}

// What the writer makes, xmllint accepts and the reader reads back.
TEST_F(KoxmlWriter, OutputPassesXmllintAndReadsBack) {
  koxmlWriter* w = begin();
  koxmlWrAttrText(w, "title", "a<b & \"c\" 'd'");
  koxmlWrAttrZ32(w, "n", -7);
  koxmlWrTagBegin(w, "doc", nullptr, nullptr);
  koxmlWrTagPI(w, "style", "href=\"x\"", 100);
  koxmlWrTagBegin(w, "list", "kind=\"plain\"", nullptr);
  for (int i = 0; i < 3; ++i) {
    koxmlWrAttrZ32(w, "i", i);
    koxmlWrTag(w, "item", nullptr, "v&<>\xE4");
  }
  koxmlWrTag(w, "empty", nullptr, nullptr);
  koxmlWrTagEnd(w, "list");
  koxmlWrTagComment(w, " between ");
  // Contains ]] without a following >, which is allowed inside CDATA and must come back unchanged.
  koxmlWrTagCData(w, "code", "if (a < b) { x = \"]]\"; }", 200);
  // Text given at the begin and text added later join into a single text event when read back.
  koxmlWrTagBegin(w, "mixed", nullptr, "lead ");
  koxmlWrTagText(w, "& tail");
  koxmlWrTagEnd(w, "mixed");
  koxmlWrTagEnd(w, "doc");
  const std::string xml = end(w);
  ASSERT_FALSE(xml.empty());
  EXPECT_TRUE(koxmltest::xmllintAccepts(xml)) << xml;

  koxmltest::Walk r = koxmltest::walk(xml);
  ASSERT_TRUE(r.ok) << xml;
  // The declaration is reported as a processing instruction, and the line breaks and tabs of the
  // layout produce no events.
  const std::vector<std::string> expected = {
      "pi xml version=\"1.0\" encoding=\"utf-8\"",
      "open doc",
      "attr title=a<b & \"c\" 'd'",
      "attr n=-7",
      "pi style href=\"x\"",
      "open list",
      "attr kind=plain",
      "open item", "attr i=0", "text v&<>\xC3\xA4", "close",
      "open item", "attr i=1", "text v&<>\xC3\xA4", "close",
      "open item", "attr i=2", "text v&<>\xC3\xA4", "close",
      "open empty", "close",
      "close",
      "comment  between ",
      "open code", "cdata if (a < b) { x = \"]]\"; }", "close",
      "open mixed", "text lead & tail", "close",
      "close",
  };
  EXPECT_EQ(r.events, expected);
}

}  // namespace
