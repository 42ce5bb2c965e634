// Registry XML: what the export writes and what the import reads back.
#include <string>
#include <vector>

#include "koreg_persist_fixture.h"
#include "kernel/rtk_memory.h"

namespace persist {
namespace {

// The tests fill a live registry through the fixture helpers, turn it into XML with one call, and
// compare the text or feed XML back and query the result. The two helpers here wrap the C
// interface: export hands out a heap buffer plus length, which is copied into a string and then
// released with RtkFreeMemory, and a null buffer becomes an empty string. Import takes a pointer
// and a length and answers with a status. The round-trip test joins both directions and deletes
// the key in between, so that whatever is read afterwards can only have come from the XML.
std::string exportXml(uint32_t mode = SYSCONF_EXPORT_NV_ONLY) {
  char* text = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(0, sysconfExportRegistryXml(mode, &text, &length));
  std::string out = text ? std::string(text, length) : "";
  if (text) RtkFreeMemory(text);
  return out;
}

KORegStatus importXml(const std::string& xml, uint32_t dropNv = 0) {
  return sysconfImportRegistryXml(xml.data(), static_cast<uint32_t>(xml.size()), dropNv);
}

using XmlTest = PersistTest;

// Three reasons for leaving something out meet here: Baud lacks the NV flag, Plain/Below holds
// nothing but a volatile value and so loses its key elements too, and System, Cosy and Application
// are skipped although each holds a value set just like Port.
TEST_F(XmlTest, NvValueIsWrittenAsTheFormatGivesAndTheRestIsLeftOut) {
  makeKeys("DEVICES/IF1");
  setLong("DEVICES/IF1/Port", 5);
  setLong("DEVICES/IF1/Baud", 9600, 0);
  makeKeys("Plain/Below");
  setLong("Plain/Below/Volatile", 1, 0);
  for (const char* root : {"System", "Cosy", "Application"}) {
    std::string key = std::string(root) + "/Cfg";
    makeKeys(key.c_str());
    setLong((key + "/Kept").c_str(), 7);
  }
  std::string xml = exportXml();
  // Trailing line breaks are cut off before the comparison, so their number is not part of the
  // expectation. For an empty export find_last_not_of gives npos, npos + 1 wraps to 0, and the
  // comparison fails cleanly against an empty string.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<tree xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\r\n"
      "\t<n ID=\"DEVICES\">\r\n"
      "\t\t<n ID=\"IF1\">\r\n"
      "\t\t\t<d ID=\"Port\" dt:dt=\"ui4\" NV=\"1\">5</d>\r\n"
      "\t\t</n>\r\n"
      "\t</n>\r\n"
      "</tree>",
      xml.substr(0, xml.find_last_not_of("\r\n") + 1));
  EXPECT_EQ(0, xmllint(xml));

  // The full export keeps the volatile values too, without NV.
  std::string all = exportXml(0);
  // The closing bracket directly after "ui4" is what proves that no NV attribute was written.
  EXPECT_NE(std::string::npos, all.find("<d ID=\"Baud\" dt:dt=\"ui4\">9600</d>")) << all;
  EXPECT_NE(std::string::npos, all.find("<n ID=\"Below\">")) << all;
  // The skipped roots stay out in this mode as well, so their absence does not depend on the NV
  // filter.
  EXPECT_EQ(std::string::npos, all.find("ID=\"System\"")) << all;
}

TEST_F(XmlTest, NothingToSaveGivesNoText) {
  makeKeys("Plain");
  setLong("Plain/Volatile", 1, 0);
  // Both outputs start with values the export would not produce, so the checks below show that it
  // really overwrites them with null and 0 and does not just leave them alone.
  char* text = reinterpret_cast<char*>(1);
  uint32_t length = 99;
  EXPECT_EQ(0, sysconfExportRegistryXml(SYSCONF_EXPORT_NV_ONLY, &text, &length));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(0u, length);
}

// One registry value in both of its forms: the raw bytes passed to the set and expected back from
// the query, and the XML element that must stand for them in between.
struct TypedValue {
  const char* name;
  KORegValueType type;
  std::vector<uint8_t> data;
  const char* written;  // how the element appears in the XML
};

// Lowest byte first, the layout of a 32-bit number in memory on a little-endian machine: 1 becomes
// {1, 0, 0, 0}.
std::vector<uint8_t> longBytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

TEST_F(XmlTest, EveryTypeRoundTrips) {
  // 300 bytes give 600 hex digits. Because 7 is odd, i * 7 + 1 runs through all 256 byte values in
  // the first 256 steps (1, 8, 15, ... 253, then 260 wraps to 4), so zero bytes and high bytes are
  // both covered.
  std::vector<uint8_t> binary(300);
  std::string hex;
  for (size_t i = 0; i < binary.size(); ++i) {
    binary[i] = static_cast<uint8_t>(i * 7 + 1);
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", binary[i]);
    hex += pair;
  }
  // The table below keeps only a pointer into this string, so it has to outlive the table and stay
  // unmodified.
  std::string binaryLine = "<d ID=\"Blob\" dt:dt=\"bin.hex\" NV=\"1\">" + hex + "</d>";
  const char* text = "a<b & \"c\">";
  // String data carries its terminator, 11 bytes for the 10 characters of text, because
  // KORegQueryValueEx counts it when the value is read back. The value with the empty name appears
  // as _noID in the XML, yet the import must make it reachable under "" again.
  const std::vector<TypedValue> cases = {
      {"Minus", KOREG_TYPE_LONG, longBytes(0xFFFFFFFFu), "<d ID=\"Minus\" dt:dt=\"ui4\" NV=\"1\">4294967295</d>"},
      {"On", KOREG_TYPE_BOOL, longBytes(1), "<d ID=\"On\" dt:dt=\"boolean\" NV=\"1\">1</d>"},
      {"Flag", KOREG_TYPE_NONE, {}, "<d ID=\"Flag\" dt:dt=\"char\" NV=\"1\"/>"},
      {"Text", KOREG_TYPE_STRING, std::vector<uint8_t>(text, text + strlen(text) + 1),
       "<d ID=\"Text\" dt:dt=\"string\" NV=\"1\">a&lt;b &amp; &quot;c&quot;&gt;</d>"},
      {"Blob", KOREG_TYPE_BINARY, binary, binaryLine.c_str()},
      {"", KOREG_TYPE_LONG, longBytes(3), "<d ID=\"_noID\" dt:dt=\"ui4\" NV=\"1\">3</d>"},
  };
  makeKeys("RT");
  KORegHandle key = 0;
  ASSERT_EQ(0, KORegOpenKey(KOREG_ROOT, "RT", &key));
  for (const TypedValue& c : cases) {
    ASSERT_EQ(0, KORegSetValue(key, c.name, KOREG_FLAG_NV, c.type, c.data.data(), uint32_t(c.data.size())))
        << c.name;
  }
  KORegCloseKey(key);
  std::string xml = exportXml();
  EXPECT_EQ(0, xmllint(xml));
  for (const TypedValue& c : cases) EXPECT_NE(std::string::npos, xml.find(c.written)) << c.written << "\n" << xml;

  ASSERT_EQ(0, KORegDeleteKey(KOREG_ROOT, "RT"));
  ASSERT_EQ(0, importXml(xml));
  ASSERT_EQ(0, KORegOpenKey(KOREG_ROOT, "RT", &key));
  for (const TypedValue& c : cases) {
    // 512 bytes leave room for the largest case, the 300-byte blob. Shrinking the vector to the
    // reported size makes the comparison check the length together with the bytes.
    std::vector<uint8_t> got(512);
    uint32_t size = uint32_t(got.size()), flags = 0;
    KORegValueType type = KOREG_TYPE_NONE;
    ASSERT_EQ(0, KORegQueryValueEx(key, c.name, &flags, &type, got.data(), &size)) << c.name;
    got.resize(size);
    EXPECT_EQ(c.type, type) << c.name;
    EXPECT_EQ(c.data, got) << c.name;
    EXPECT_EQ(KOREG_FLAG_NV, flags) << c.name;
  }
  // The XML holds 4294967295, which is -1 once the same 32 bits are read as a signed number.
  EXPECT_EQ(-1, KORegDirectGetLong("RT/Minus", 0));
  KORegCloseKey(key);
}

TEST_F(XmlTest, ImportReadsNumbersAsTheFormatAllowsAndDropsNvOnRequest) {
  std::string xml =
      "<tree><n ID=\"K\">"
      "<d ID=\"Hex\" dt:dt=\"ui4\" NV=\"1\">0x1F</d>"
      "<d ID=\"Oct\" dt:dt=\"ui4\" NV=\"1\">017</d>"
      "<d ID=\"Odd\" dt:dt=\"bin.hex\" NV=\"1\">abc</d>"
      "<d ID=\"Yes\" dt:dt=\"boolean\" NV=\"1\">5</d>"
      "<other><d ID=\"Inside\" dt:dt=\"string\" extra=\"x\">t</d></other>"
      "</n></tree>";
  // The second argument asks the import to drop NV, so the flags of Hex come out as 0 despite
  // NV="1" in the text.
  ASSERT_EQ(0, importXml(xml, 1));
  EXPECT_EQ(31, KORegDirectGetLong("K/Hex", 0));
  EXPECT_EQ(15, KORegDirectGetLong("K/Oct", 0));
  EXPECT_EQ(1, KORegDirectGetLong("K/Yes", 0));
  EXPECT_EQ(0u, KORegDirectGetFlags("K/Hex", 99));
  uint32_t size = 0;
  // An odd number of hex digits does not fail the import: the value is simply not stored, while
  // the elements after it still are.
  EXPECT_EQ(KOREG_E_VALUE_NOT_FOUND, KORegDirectQueryValue("K/Odd", nullptr, nullptr, &size));
  char text[8] = "";
  size = sizeof text;
  // An unknown element is walked through without creating a key, so Inside lands directly in K.
  // The unknown attribute does no harm either.
  EXPECT_EQ(0, KORegDirectQueryValue("K/Inside", nullptr, text, &size));
  EXPECT_STREQ("t", text);
}

TEST_F(XmlTest, BadDocumentsFailWith27015) {
  const char* cases[] = {
      "<root><n ID=\"Bad1\"/></root>",                                  // root is not tree
      "<tree><n ID=\"Bad2\"><d ID=\"V\" dt:dt=\"ui4\">1</d></tree>",     // malformed
      "<tree><n><d ID=\"V\" dt:dt=\"ui4\">1</d></n></tree>",             // key without ID
      "<tree><n ID=\"Bad4\"><d dt:dt=\"ui4\">1</d></n></tree>",          // value without ID
      "<tree><n ID=\"Bad5\"><d ID=\"V\" dt:dt=\"float\">1</d></n></tree>",  // unknown type
      "",
  };
  for (const char* xml : cases) EXPECT_EQ(KOREG_E_IMPORT, importXml(xml)) << xml;
  KORegHandle key = 0;
  // With the wrong root element nothing below it is applied, so not even the key exists.
  EXPECT_EQ(KOREG_E_KEY_NOT_FOUND, KORegOpenKey(KOREG_ROOT, "Bad1", &key));
  EXPECT_EQ(KOREG_E_IMPORT, sysconfImportRegistryXml(nullptr, 10, 0));
}

TEST_F(XmlTest, ImportStopsAtTheFirstFailureKeepingWhatCameBefore) {
  // B has no type attribute and ends the import. A was stored before that and is not rolled back,
  // while C is never reached and reads as the default 0.
  EXPECT_EQ(KOREG_E_IMPORT,
            importXml("<tree><n ID=\"Part\"><d ID=\"A\" dt:dt=\"ui4\">1</d><d ID=\"B\">2</d>"
                      "<d ID=\"C\" dt:dt=\"ui4\">3</d></n></tree>"));
  EXPECT_EQ(1, KORegDirectGetLong("Part/A", 0));
  EXPECT_EQ(0, KORegDirectGetLong("Part/C", 0));
}

TEST_F(XmlTest, NamesOf256CharactersFailTheExport) {
  makeKeys("Long");
  // 256 characters are one too many for the export only: the registry itself accepts the name, so
  // the failure shows up at export time.
  std::string name(256, 'x');
  uint32_t v = 1;
  KORegHandle key = 0;
  ASSERT_EQ(0, KORegOpenKey(KOREG_ROOT, "Long", &key));
  ASSERT_EQ(0, KORegSetValue(key, name.c_str(), KOREG_FLAG_NV, KOREG_TYPE_LONG, &v, 4));
  char* text = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(KOREG_E_EXPORT, sysconfExportRegistryXml(SYSCONF_EXPORT_NV_ONLY, &text, &length));
  EXPECT_EQ(nullptr, text);
  name.pop_back();
  // Name now has 255 characters, and adding the x back rebuilds the old one. That value must go
  // first, or it would make the second export fail as well.
  ASSERT_EQ(0, KORegDeleteValue(key, (name + "x").c_str()));
  ASSERT_EQ(0, KORegSetValue(key, name.c_str(), KOREG_FLAG_NV, KOREG_TYPE_LONG, &v, 4));
  EXPECT_NE(std::string::npos, exportXml().find(name));
  KORegCloseKey(key);
}

}  // namespace
}  // namespace persist
