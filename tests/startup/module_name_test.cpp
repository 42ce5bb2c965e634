// Module names and scopes: the header extension XML and the name kinds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "startup/module/mo_header_ext.h"
#include "startup/module/mo_image.h"
#include "support/module_builder.h"

using testsupport::buildModule;
using testsupport::ModuleDesc;

namespace {

// The first tests build and parse the small XML text that carries a module's scope; the later ones
// ask whole images for their names in four kinds, which draw on that text. Refusal is a null
// pointer throughout, kept apart from an empty scope, which is a valid answer. The expected XML is
// read in binary from a file beside this source, so line ends count and the working directory does
// not matter. nameOf turns the null pointer into an empty optional, so that both answers can stand
// in a table.
std::string fixture(const char* name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ModuleHeaderExt, BuiltXmlMatchesTheFixtureByteForByte) {
  char buffer[256];
  const std::string expected = fixture("header_ext_scope.xml");
  ASSERT_EQ(buffer, MO_build_header_ext("Line_3$A", buffer, sizeof buffer));
  EXPECT_EQ(expected, std::string(buffer));
  // The text needs its length plus 59 to be below the buffer size.
  const uint32_t fits = (uint32_t)strlen("Line_3$A") + 60;
  // The scope has 8 characters: 8 + 59 = 67 is below a size of 68, but not below 67.
  EXPECT_EQ(buffer, MO_build_header_ext("Line_3$A", buffer, fits));
  EXPECT_EQ(nullptr, MO_build_header_ext("Line_3$A", buffer, fits - 1));
}

TEST(ModuleHeaderExt, ScopesOutsideTheNameAlphabetAreRefused) {
  char buffer[256];
  // Each scope has one kind of character that is not allowed in names, among them path and XML
  // characters.
  for (const char* scope : {"../up", "a/b", "two words", "dot.ted", "q\"uote", "x<y"}) {
    EXPECT_EQ(nullptr, MO_build_header_ext(scope, buffer, sizeof buffer)) << scope;
  }
  // An empty scope breaks no rule and is accepted.
  EXPECT_EQ(buffer, MO_build_header_ext("", buffer, sizeof buffer));
}

TEST(ModuleHeaderExt, ParseFindsTheScopeOnlyWhenBothElementsAgree) {
  struct Case {
    const char* xml;
    const char* scope;  // null: refused
  };
  // Further attributes are tolerated, but the version must be there and be "1.0", and the scope
  // must sit in HeaderExt. The character reference &#47; stands for "/" and must not slip a path
  // through.
  const Case cases[] = {
      {"<VlModul Version=\"1.0\">\n\t<HeaderExt Scope=\"Cell_7\" />\n</VlModul>", "Cell_7"},
      {"<VlModul Other=\"x\" Version=\"1.0\"><HeaderExt A=\"b\" Scope=\"S$1\"/></VlModul>", "S$1"},
      {"<VlModul Version=\"1.0\"><HeaderExt Scope=\"\"/></VlModul>", ""},
      {"<VlModul><HeaderExt Scope=\"Cell_7\"/></VlModul>", nullptr},
      {"<VlModul Version=\"2.0\"><HeaderExt Scope=\"Cell_7\"/></VlModul>", nullptr},
      {"<VlModul Version=\"1.0\"><HeaderExt Name=\"Cell_7\"/></VlModul>", nullptr},
      {"<VlModul Version=\"1.0\"><Other Scope=\"Cell_7\"/></VlModul>", nullptr},
      {"<VlModul Version=\"1.0\"><HeaderExt Scope=\"..&#47;etc\"/></VlModul>", nullptr},
      {"<VlModul Version=\"1.0\"><HeaderExt Scope=\"a b\"/></VlModul>", nullptr},
      {"<VlModul Version=\"1.0\"><HeaderExt Scope=\"Cell_7", nullptr},
      {"not xml at all", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char buffer[21] = "untouched";
    char* got = MO_parse_header_ext(c.xml, buffer, sizeof buffer);
    if (c.scope) {
      ASSERT_EQ(buffer, got) << c.xml;
      EXPECT_STREQ(c.scope, buffer) << c.xml;
    } else {
      EXPECT_EQ(nullptr, got) << c.xml;
    }
  }
  // "Cell_7" needs 7 bytes with its terminator, so 6 are refused and 7 are enough.
  char small[6];
  EXPECT_EQ(nullptr, MO_parse_header_ext(cases[0].xml, small, sizeof small));
  char exact[7];
  EXPECT_EQ(exact, MO_parse_header_ext(cases[0].xml, exact, sizeof exact));
}

std::optional<std::string> nameOf(const std::vector<uint8_t>& image, uint32_t kind, uint32_t length = 64) {
  // The buffer has exactly the size the call is told.
  std::vector<char> buffer(length);
  const char* got = MO_get_name(image.data(), kind, buffer.data(), length);
  if (!got) return std::nullopt;
  return std::string(got);
}

TEST(ModuleName, KindsOverPackedAndLongNamesWithAndWithoutScope) {
  struct Case {
    const char* what;
    ModuleDesc desc;
    // Indexed by kind: 0 is scope and name with "::" even if the scope is empty, 1 the scope, 2
    // the bare name, and 3 puts the scope in front only if there is one.
    std::optional<std::string> kinds[4];
  };
  ModuleDesc packed;
  packed.name = "Conveyor_1";
  ModuleDesc scoped = packed;
  scoped.scope = "Hall$2";
  ModuleDesc longNamed;
  longNamed.name = "a_rather_long_module_name";
  longNamed.longName = true;
  ModuleDesc longScoped = longNamed;
  longScoped.scope = "Hall$2";
  ModuleDesc foreign = packed;
  foreign.scope = "x";
  // A scope with path characters makes the kinds that need the scope fail, while the bare name is
  // still given.
  foreign.extensionXml = "<VlModul Version=\"1.0\"><HeaderExt Scope=\"C:/temp\"/></VlModul>";
  const Case cases[] = {
      {"packed", packed, {"::Conveyor_1", "", "Conveyor_1", "Conveyor_1"}},
      {"packed with scope", scoped, {"Hall$2::Conveyor_1", "Hall$2", "Conveyor_1", "Hall$2::Conveyor_1"}},
      {"long", longNamed, {"::a_rather_long_module_name", "", "a_rather_long_module_name", "a_rather_long_module_name"}},
      {"long with scope",
       longScoped,
       {"Hall$2::a_rather_long_module_name", "Hall$2", "a_rather_long_module_name",
        "Hall$2::a_rather_long_module_name"}},
      {"scope outside the alphabet", foreign, {std::nullopt, std::nullopt, "Conveyor_1", std::nullopt}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> image = buildModule(c.desc).bytes;
    // The image check accepts the foreign scope too, so only the name functions refuse it.
    ASSERT_EQ(0, MO_chk_image(image.data(), (uint32_t)image.size())) << c.what;
    for (uint32_t kind = 0; kind < 4; ++kind) EXPECT_EQ(c.kinds[kind], nameOf(image, kind)) << c.what << " kind " << kind;
    EXPECT_EQ(std::nullopt, nameOf(image, 4)) << c.what;
  }
}

TEST(ModuleName, ExtensionWithoutRoomForXmlOrAThirtySixByteGapHasNoScope) {
  ModuleDesc d;
  d.sections = {std::vector<uint8_t>(8, 1)};
  d.extensionXml = "";
  std::vector<uint8_t> image = buildModule(d).bytes;
  EXPECT_EQ(std::optional<std::string>(""), nameOf(image, MO_NAME_SCOPE));
  EXPECT_EQ(std::optional<std::string>("::Prog1"), nameOf(image, MO_NAME_QUALIFIED));

  // Exactly 36 bytes between the offset table and section 0 hold no
  // extension, whatever they contain.
  std::vector<uint8_t> gap(36, 0);
  const std::string xml = "<VlModul Version=\"1.0\"><HeaderExt Scope=\"X\"/></VlModul>";
  ModuleDesc g;
  g.sections = {gap, std::vector<uint8_t>(4, 2)};
  image = buildModule(g).bytes;
  // Move section 0's start 36 bytes up, turning its bytes into the gap.
  const uint32_t tableEnd = 36 + 8;
  // Section 0 now starts at 80, which leaves bytes 44 to 79 as the gap.
  testsupport::writeBE32(&image[32], tableEnd + 36);
  image[tableEnd] = 0;
  // With the byte before it, the 30 characters stay inside the 36-byte gap.
  std::copy(xml.begin(), xml.begin() + 30, image.begin() + tableEnd + 1);
  // Offsets and data were changed by hand, so without new checksums the image check below would
  // fail.
  testsupport::sealModule(image);
  ASSERT_EQ(0, MO_chk_image(image.data(), (uint32_t)image.size()));
  EXPECT_EQ(std::optional<std::string>(""), nameOf(image, MO_NAME_SCOPE));
}

TEST(ModuleName, SmallBuffersCutOnlyTheBareName) {
  ModuleDesc d;
  d.name = "a_rather_long_module_name";
  d.longName = true;
  d.scope = "Hall";
  const std::vector<uint8_t> image = buildModule(d).bytes;
  // The bare name is cut to 5 characters and a terminator.
  EXPECT_EQ(std::optional<std::string>("a_rat"), nameOf(image, MO_NAME_BARE, 6));
  // A qualified name is refused instead, since a cut one could name another module.
  EXPECT_EQ(std::nullopt, nameOf(image, MO_NAME_QUALIFIED, 20));
  // Fewer than 4 bytes left after the scope.
  EXPECT_EQ(std::nullopt, nameOf(image, MO_NAME_QUALIFIED, 7));
  // "Hall::" has 6 characters and the name 25, so 32 bytes with the terminator just fit and 31 do
  // not.
  EXPECT_EQ(std::optional<std::string>("Hall::a_rather_long_module_name"), nameOf(image, MO_NAME_QUALIFIED, 32));
  EXPECT_EQ(std::nullopt, nameOf(image, MO_NAME_QUALIFIED, 31));
}

TEST(ModuleName, DamagedNameFieldsGiveNoName) {
  ModuleDesc d;
  std::vector<uint8_t> image = buildModule(d).bytes;
  image[4] = 0xB0;  // neither a packed name nor the long-name mark
  EXPECT_EQ(std::nullopt, nameOf(image, MO_NAME_BARE));
  image[4] = 0xBF;
  // The long name now refers far beyond the image. The call is given no image size, so it has to
  // judge this from the header.
  testsupport::writeBE32(&image[8], 0x00FFFFFF);
  EXPECT_EQ(std::nullopt, nameOf(image, MO_NAME_BARE));
  EXPECT_EQ(std::nullopt, nameOf(image, MO_NAME_QUALIFIED));
}

}  // namespace
