// Event texts through a fake text system and message formatter attached
// to the runtime's delegate tables.
#include "diagnostics/eventlog/evdesc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/eventlog/evblob.h"
#include "kernel/rtk_object.h"
#include "support/fake_msgf.h"

namespace {

// The number is 0xC0302905 read as signed. The formatter's stub and the text system's stub both
// produce this text.
const std::string kNoTextSystem = "{Error -1070585595: text system does not exist}";

// Each test calls start() itself, because the fetch function and the presence of a formatter are
// what some of them vary. TearDown releases whatever provider start() left in provider_.
class Evdesc : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RtkKernelInit()); }
  void TearDown() override { evdescDeInitializeProvider(provider_); }

  // The formatter first: the provider registers its quantity formatter with it.
  void start(TextSysFetchFn fetch = fakemsgf::fetchText, bool formatter = true) {
    if (formatter) {
      ASSERT_TRUE(fakemsgf::attachFormatter());
    }
    provider_ = evdescInitializeProvider(fetch);
    ASSERT_NE(nullptr, provider_);
  }
  int32_t eventText(EventId id, const EvBlob* blob = nullptr) {
    // The fill lets untouched() tell a buffer that was never written from one that received an
    // empty text.
    std::memset(buffer_, 'x', sizeof buffer_);
    // Without a blob the arguments are passed as null with length 0. The language "de" is what
    // later checks expect to find in the recorded fetches.
    return evdescGetFromEventId(provider_, buffer_, sizeof buffer_, id, "de", blob ? evblobGetAddress(blob) : nullptr,
                                blob ? evblobGetSize(blob) : 0, EVBLOB_FORMAT);
  }
  bool untouched() const {
    for (char c : buffer_)
      if (c != 'x') return false;
    return true;
  }
  // The text of an event whose only argument is one quantity.
  std::string quantityText(double value, int32_t unitId, const char* table) {
    // The fake formatter appends each argument in brackets, so the quantity's own output can be
    // read after "q".
    fakemsgf::addText(EVDESC_NS_SYSTEM, "1", "q");
    EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
    EXPECT_TRUE(evblobAddQuantity(blob, value, unitId, table));
    int32_t result = eventText(1, blob);
    evblobDestroy(blob);
    // A successful call returns the text length without the closing zero.
    EXPECT_EQ(static_cast<int32_t>(std::strlen(buffer_)), result);
    return buffer_;
  }
  static std::string unitNamespace(const char* table) {
    char ns[64];
    // A unit table is addressed by its key as eight upper-case hex digits, not by its name; a null
    // table has a key as well.
    std::snprintf(ns, sizeof ns, "VL/Localization/Units/%08X", evblobUnitTableKey(table));
    return ns;
  }

  EvdescProvider* provider_ = nullptr;
  char buffer_[256];
};

// The key is the whole id as a signed decimal: 0xC0302CEC has bit 31 set and becomes -1070584596.
// Bit 29 only chooses the namespace and stays part of the number, as 536870917 for 0x20000005
// shows.
TEST_F(Evdesc, AnEventIdIsLookedUpByItsSignedNumberInTheNamespaceOfBit29) {
  start();
  struct Case {
    EventId id;
    const char* ns;
    const char* key;
  } cases[] = {{0x40302904u, "VL/EventLog", "1076898052"},
               {0xC0302CECu, "VL/EventLog", "-1070584596"},
               {0x20000005u, "User/EventLog", "536870917"},
               {0xE0001234u, "User/EventLog", "-536866252"}};
  for (const Case& c : cases) {
    std::string text = std::string("text of ") + c.key;
    fakemsgf::addText(c.ns, c.key, text);
    EXPECT_EQ(static_cast<int32_t>(text.size()), eventText(c.id)) << c.key;
    EXPECT_EQ(text, buffer_);
    ASSERT_FALSE(fakemsgf::fetches.empty());
    EXPECT_EQ(c.ns, fakemsgf::fetches.back().ns);
    EXPECT_EQ(c.key, fakemsgf::fetches.back().key);
    EXPECT_EQ("de", fakemsgf::fetches.back().language);
    EXPECT_EQ(0u, fakemsgf::fetches.back().options);
    EXPECT_EQ(fakemsgf::fetchText, fakemsgf::formats.back().fetch) << "the formatter learns the caller's fetch";
  }
}

// The two top bits do not count: 0xC0011234 and 0x00011234 share the key 70196, which is 0x11234.
// In 0x00021234 the facility is 2, so the code 0x1234 is dropped as well and the key is 0.
TEST_F(Evdesc, AnErrorNumberWithFacilityTwoOrMoreHasTheKeyZero) {
  start();
  struct Case {
    uint32_t number;
    const char* key;
  } cases[] = {{0x00001234u, "4660"}, {0x00011234u, "70196"}, {0xC0011234u, "70196"},
               {0x00021234u, "0"},    {0x0FFF0001u, "0"},     {0x00000000u, "0"}};
  for (const Case& c : cases) {
    fakemsgf::addText(EVDESC_NS_SYSTEM, c.key, std::string("error ") + c.key);
    EXPECT_GT(evdescGetFromErrorNum(provider_, buffer_, sizeof buffer_, c.number, "en"), 0) << c.number;
    EXPECT_EQ(std::string("error ") + c.key, buffer_);
    EXPECT_EQ(EVDESC_NS_SYSTEM, fakemsgf::fetches.back().ns);
    EXPECT_EQ(c.key, fakemsgf::fetches.back().key);
    // An error number brings no blob, so its text is formatted without arguments.
    EXPECT_TRUE(fakemsgf::formats.back().arguments.empty());
  }
}

TEST_F(Evdesc, TheBlobsValuesAreTheFormattersArguments) {
  start();
  fakemsgf::addText(EVDESC_NS_SYSTEM, "7", "values");
  EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
  ASSERT_TRUE(evblobAddUint32(blob, 7));
  ASSERT_TRUE(evblobAddString(blob, "abc"));
  ASSERT_TRUE(evblobAddInt16(blob, -3));
  eventText(7, blob);
  evblobDestroy(blob);
  EXPECT_STREQ("values [7] [abc] [-3]", buffer_);
  const auto& arguments = fakemsgf::formats.back().arguments;
  ASSERT_EQ(3u, arguments.size());
  EXPECT_EQ(EVBLOB_ARG_UINT, arguments[0].type);
  EXPECT_EQ(EVBLOB_ARG_TEXT2, arguments[1].type);
  // The size of a string argument includes its closing zero.
  EXPECT_EQ(4u, arguments[1].size);
  EXPECT_EQ(EVBLOB_ARG_INT, arguments[2].type);
}

// The fetch's own error code comes back unchanged, and the formatter is not called at all.
TEST_F(Evdesc, ATextThatIsNotFoundLeavesTheBufferAndAnswersTheFetch) {
  start();
  EXPECT_EQ(fakemsgf::kNotFound, eventText(99));
  EXPECT_TRUE(untouched());
  EXPECT_TRUE(fakemsgf::formats.empty());
}

TEST_F(Evdesc, WithoutBufferProviderOrFetchTheAnswerIsMinusOne) {
  start();
  fakemsgf::addText(EVDESC_NS_SYSTEM, "1", "one");
  // A provider can be created without a fetch function; it is the later calls that answer -1.
  EvdescProvider* noFetch = evdescInitializeProvider(nullptr);
  ASSERT_NE(nullptr, noFetch);
  EXPECT_EQ(-1, evdescGetFromEventId(provider_, nullptr, 16, 1, "en", nullptr, 0, EVBLOB_FORMAT));
  EXPECT_EQ(-1, evdescGetFromEventId(nullptr, buffer_, 16, 1, "en", nullptr, 0, EVBLOB_FORMAT));
  EXPECT_EQ(-1, evdescGetFromEventId(noFetch, buffer_, 16, 1, "en", nullptr, 0, EVBLOB_FORMAT));
  EXPECT_EQ(-1, evdescGetFromErrorNum(provider_, nullptr, 16, 1, "en"));
  EXPECT_EQ(-1, evdescGetFromErrorNum(nullptr, buffer_, 16, 1, "en"));
  EXPECT_EQ(-1, evdescGetFromErrorNum(noFetch, buffer_, 16, 1, "en"));
  // The null buffer is noticed before any text is fetched, although provider_ has a working fetch.
  EXPECT_TRUE(fakemsgf::fetches.empty());
  evdescDeInitializeProvider(noFetch);
}

TEST_F(Evdesc, AQuantityIsFormattedWithTheCallersFlagsWidthAndPrecision) {
  start();
  ASSERT_EQ(1u, fakemsgf::registered.size()) << "the provider registers its quantity formatter";
  EXPECT_EQ(EVBLOB_QUANTITY_TYPE, fakemsgf::registered[0].type);
  EXPECT_EQ(evdescFormatQuantity, fakemsgf::registered[0].formatter);
  // A symbol's key is the unit id followed by ".Sym".
  fakemsgf::addText(unitNamespace("SI"), "4.Sym", "m");
  // The quantity formatter turns the caller's settings into a format string, with the number as
  // argument 1 and the symbol as argument 2. Flags come out in the order "-+# 0". A width of 0 or
  // less and a negative precision are left out, but precision 0 is kept as ".0". So 0x1F00 with
  // width 8 and precision 3 gives "-+# 08.3".
  struct Case {
    uint32_t flags;
    int32_t width, precision;
    const char* format;
  } cases[] = {
      {0, 0, -1, "{1|}{2}"},
      {0x1F00, 8, 3, "{1|-+# 08.3}{2}"},
      {MSGF_FLAG_ZERO | MSGF_FLAG_LEFT, 0, 0, "{1|-0.0}{2}"},
      {MSGF_FLAG_BLANK | MSGF_FLAG_SIGN, -4, DELEGATE_E_NOT_AVAILABLE, "{1|+ }{2}"},
      {MSGF_FLAG_ALTERNATE, 12, -1, "{1|#12}{2}"},
  };
  for (const Case& c : cases) {
    // The fake hands these settings to the registered quantity formatter as its context.
    fakemsgf::contextTemplate.flags = c.flags;
    fakemsgf::contextTemplate.width = c.width;
    fakemsgf::contextTemplate.precision = c.precision;
    EXPECT_EQ(std::string("q [") + c.format + "=1.5/m]", quantityText(1.5, 4, "SI")) << c.format;
  }
  const fakemsgf::Fetch& unit = fakemsgf::fetches.back();
  EXPECT_EQ(unitNamespace("SI"), unit.ns);
  EXPECT_EQ("4.Sym", unit.key);
  EXPECT_EQ("de", unit.language) << "the symbol in the caller's language";
}

TEST_F(Evdesc, UnitIdMinusOnePrintsTheNumberAlone) {
  start();
  EXPECT_EQ("q [{1|}{2}=2.5/]", quantityText(2.5, -1, nullptr));
  // The single fetch is the one for the event text itself.
  EXPECT_EQ(1u, fakemsgf::fetches.size()) << "no symbol is fetched";
}

// The event text still succeeds; the number -1070584596 and the unit id stand in braces where the
// symbol would be.
TEST_F(Evdesc, AMissingSymbolBecomesTheErrorTextOfTheUnitId) {
  start();
  EXPECT_EQ("q [{1|}{2}=3/{Error -1070584596: 77}]", quantityText(3.0, 77, nullptr));
  EXPECT_EQ(unitNamespace(nullptr), fakemsgf::fetches.back().ns);
  EXPECT_EQ("VL/Localization/Units/BF102BE7", unitNamespace(nullptr));
}

TEST_F(Evdesc, ACallerWithoutFetchFunctionGetsTheSymbolFromTheTextSystem) {
  start();
  // Keeps the caller's fetch from the quantity formatter, which then has to turn to the attached
  // text system. The first expectation must run before attachTextSystem, as it needs none to be
  // there.
  fakemsgf::hideCallerFetch = true;
  EXPECT_EQ("q [{1|}{2}=4/{Error -1070584596: 5}]", quantityText(4.0, 5, "SI"))
      << "no text system attached yet: no symbol";
  ASSERT_TRUE(fakemsgf::attachTextSystem());
  fakemsgf::addText(unitNamespace("SI"), "5.Sym", "kg");
  EXPECT_EQ("q [{1|}{2}=4/kg]", quantityText(4.0, 5, "SI"));
}

TEST_F(Evdesc, ASymbolIsCutTo127Characters) {
  start();
  // Even uncut, the result would take 214 characters and fit into buffer_, so the cut at 127 is
  // made for the symbol and not by the event buffer.
  fakemsgf::addText(unitNamespace("SI"), "6.Sym", std::string(200, 's'));
  EXPECT_EQ("q [{1|}{2}=1/" + std::string(127, 's') + "]", quantityText(1.0, 6, "SI"));
}

TEST_F(Evdesc, AnyOtherArgumentIsRefusedByTheQuantityFormatter) {
  start();
  uint8_t element[EVBLOB_QUANTITY_SIZE] = {};
  MsgfContext context;
  // Each row is wrong in one point only: the type, the size of 22 instead of 23, or the null
  // pointer.
  const MsgfArgument cases[] = {
      {EVBLOB_ARG_TEXT2, 23, reinterpret_cast<uintptr_t>(element)},
      {EVBLOB_QUANTITY_TYPE, 22, reinterpret_cast<uintptr_t>(element)},
      {EVBLOB_QUANTITY_TYPE, 23, 0},
  };
  for (const MsgfArgument& a : cases) EXPECT_EQ(-1, evdescFormatQuantity(&context, &a, 0)) << a.type << " " << a.size;
  EXPECT_EQ(-1, evdescFormatQuantity(&context, nullptr, 0));
  EXPECT_TRUE(fakemsgf::extFormats.empty());
}

TEST_F(Evdesc, WithoutFormatterTheBufferStaysUntilOneCameAndWent) {
  start(fakemsgf::fetchText, false);
  fakemsgf::addText(EVDESC_NS_SYSTEM, "1", "one");
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, eventText(1));
  EXPECT_EQ(static_cast<int32_t>(0x8030280Cu), DELEGATE_E_NOT_AVAILABLE);
  EXPECT_TRUE(untouched()) << "never attached: the buffer is not written";

  ASSERT_TRUE(fakemsgf::attachFormatter());
  // Attaching and detaching is not the same as never attaching: the error code stays the same, but
  // the buffer now receives the error text.
  ASSERT_TRUE(msgfDetachDelegate());
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, eventText(1));
  EXPECT_EQ(kNoTextSystem, buffer_);
  // Ten bytes take nine characters and the closing zero.
  char small[10];
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, evdescGetFromEventId(provider_, small, sizeof small, 1, "en", nullptr, 0, 2));
  EXPECT_EQ(kNoTextSystem.substr(0, 9), small);
}

TEST_F(Evdesc, TheTextSystemStubHandsItsErrorTextOnceOneCameAndWent) {
  // The real text system entry serves as the fetch function here, so what it answers while
  // detached reaches the provider.
  start(textSysFetchText);
  EXPECT_EQ(TEXTSYS_E_NOT_AVAILABLE, eventText(1));
  EXPECT_EQ(static_cast<int32_t>(0x80302818u), TEXTSYS_E_NOT_AVAILABLE);
  EXPECT_TRUE(untouched());
  EXPECT_TRUE(fakemsgf::formats.empty()) << "never attached: no text reaches the formatter";

  ASSERT_TRUE(fakemsgf::attachTextSystem());
  ASSERT_TRUE(textSysDetachDelegate());
  // After a detach the fetch succeeds with the error text, so the formatter runs and the result is
  // a length. A missing formatter, in contrast, still answers its error code.
  EXPECT_EQ(static_cast<int32_t>(kNoTextSystem.size()), eventText(1));
  EXPECT_EQ(kNoTextSystem, buffer_);
  ASSERT_EQ(1u, fakemsgf::formats.size());
  EXPECT_EQ(kNoTextSystem, fakemsgf::formats[0].text);
}

}  // namespace
