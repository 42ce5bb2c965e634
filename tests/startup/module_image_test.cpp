// Reading sections of module images and refusing damaged ones.
#include <gtest/gtest.h>

#include <functional>

#include "startup/module/mo_image.h"
#include "support/module_builder.h"

using testsupport::buildModule;
using testsupport::BuiltModule;
using testsupport::ModuleDesc;
using testsupport::readBE32;
using testsupport::sealModule;
using testsupport::writeBE32;

namespace {

// A sound image with three sections is built and read back, then damaged in one way at a time to
// see which code MO_chk_image gives. MO_chk_image gets the number of bytes that arrived, while
// MO_read gets only the image and must rely on the lengths in its header. The tests therefore also
// try reads on damaged images and require each address found to lie inside the stated length.
// Section contents come from a computable pattern, so an expected byte can be worked out from its
// offset.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(seed + i * 7);
  return v;
}

// Three sections, the middle one across several blocks, the last one empty.
BuiltModule sample() {
  ModuleDesc d;
  d.scope = "Cell_1";
  d.sections = {pattern(20, 1), pattern(1501, 2), {}};
  return buildModule(d);
}

TEST(ModuleImage, SectionsAreFoundWhereTheBuilderPutThem) {
  BuiltModule m = sample();
  ASSERT_EQ(0, MO_chk_image(m.bytes.data(), (uint32_t)m.bytes.size()));
  for (uint8_t s = 0; s < 3; ++s) {
    void* at = nullptr;
    ASSERT_EQ(0, MO_read(m.bytes.data(), s, 0, &at)) << "section " << int(s);
    EXPECT_EQ(m.bytes.data() + m.sectionStart[s], at);
    uint32_t length = 0;
    ASSERT_EQ(0, MO_section_lng(m.bytes.data(), s, &length));
    // sectionStart has one entry more than there are sections, so the last section has an end as
    // well.
    EXPECT_EQ(m.sectionStart[s + 1] - m.sectionStart[s], length);
  }
  void* at = nullptr;
  ASSERT_EQ(0, MO_read(m.bytes.data(), 1, 1500, &at));
  // The last pattern byte: 2 + 1500 * 7 = 10502, which is 6 in 8 bits.
  EXPECT_EQ(pattern(1501, 2)[1500], *static_cast<uint8_t*>(at));
  EXPECT_EQ(0, MO_get_checksum_option(m.bytes.data()));
}

TEST(ModuleImage, ReadBoundsAndErrors) {
  BuiltModule m = sample();
  uint8_t* img = m.bytes.data();
  void* at = nullptr;
  // Offset 0 of the empty last section: allowed, it still lies in the image.
  EXPECT_EQ(0, MO_read(img, 2, 0, &at));
  EXPECT_EQ(img + m.sectionStart[2], at);
  EXPECT_EQ(MO_E_OFFSET, MO_read(img, 2, 1, &at));
  const uint32_t len1 = m.sectionStart[2] - m.sectionStart[1];
  // An offset equal to the length is the first one outside.
  EXPECT_EQ(MO_E_OFFSET, MO_read(img, 1, len1, &at));
  // Added to the section start in 32 bits this would wrap to the byte just before the section, so
  // the bound must hold without overflow.
  EXPECT_EQ(MO_E_OFFSET, MO_read(img, 1, 0xFFFFFFFFu, &at));
  EXPECT_EQ(MO_E_SECTION, MO_read(img, 3, 0, &at));
  uint32_t length;
  EXPECT_EQ(MO_E_SECTION, MO_section_lng(img, 3, &length));
  img[0] = 0x2C;
  EXPECT_EQ(MO_E_IMAGE, MO_read(img, 0, 0, &at));
  EXPECT_EQ(MO_E_IMAGE, MO_section_lng(img, 0, &length));
  EXPECT_EQ(MO_E_IMAGE, MO_read(nullptr, 0, 0, &at));
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> mutate;
  std::function<uint32_t(uint32_t)> arrived;  // bytes that arrived of an image of n
  // Recomputes the checksums after the damage, so that the check gets as far as the defect meant
  // and does not stop at a wrong checksum.
  bool reseal;
  uint16_t expected;
};

TEST(ModuleImage, DamagedImagesAreRefusedWithTheirCode) {
  const auto whole = [](uint32_t n) { return n; };
  // The offset table starts at byte 32 with 4 bytes for each section start and one more for the
  // end. For three sections it covers bytes 32 to 47, so 32 + 12 is the end of the last section
  // and a first section at 40 would lie inside the table.
  const std::vector<Damage> cases = {
      {"truncated header", [](auto&) {}, [](uint32_t) { return 20u; }, false, MO_E_IMAGE},
      {"bad magic", [](auto& b) { b[1] = 0x98; }, whole, true, MO_E_IMAGE},
      {"bad header checksum", [](auto& b) { b[12] ^= 1; }, whole, false, MO_E_IMAGE},
      {"image shorter than its total length", [](auto&) {}, [](uint32_t n) { return n - 4; }, false, MO_E_END},
      {"image longer than its total length", [](auto& b) { b.resize(b.size() + 8); }, whole, false, MO_E_END},
      {"last section past the end",
       [](auto& b) { writeBE32(&b[32 + 12], readBE32(&b[14]) + 100); }, whole, true, MO_E_OFFSET},
      {"section end inside the checksum table",
       [](auto& b) { writeBE32(&b[32 + 12], readBE32(&b[14]) - 4); }, whole, true, MO_E_OFFSET},
      {"first section inside the offset table", [](auto& b) { writeBE32(&b[32], 40); }, whole, true, MO_E_OFFSET},
      {"sections out of order",
       [](auto& b) { writeBE32(&b[36], readBE32(&b[40]) + 8); }, whole, true, MO_E_OFFSET},
      {"offset table reaching into the checksum table",
       [](auto& b) {
         ModuleDesc small;
         small.sections = {pattern(8, 3)};
         b = buildModule(small).bytes;
         // Ten sections would need eleven offsets, bytes 32 to 75, more than this small image has
         // room for.
         b[13] = 10;
       },
       whole, true, MO_E_OFFSET},
      {"long name reference out of range",
       [](auto& b) {
         b[4] = 0xBF;
         writeBE32(&b[8], 0x00FFFFF0);
       },
       whole, true, MO_E_OFFSET},
      {"long name without terminator before the table",
       [](auto& b) {
         // The checksum table starts at the total length less 4 bytes for each started 512-byte
         // block.
         const uint32_t table = readBE32(&b[14]) - 4 * ((readBE32(&b[14]) + 511) / 512);
         b[4] = 0xBF;
         writeBE32(&b[8], table - 4 - 3);
         // The three bytes up to the table are made non-zero, so no terminator is found before it.
         b[table - 3] = b[table - 2] = b[table - 1] = 'x';
       },
       whole, true, MO_E_OFFSET},
  };
  for (const Damage& c : cases) {
    std::vector<uint8_t> b = sample().bytes;
    c.mutate(b);
    if (c.reseal) sealModule(b);
    // The buffer keeps its size; a short arrival is only reported through the length argument.
    EXPECT_EQ(c.expected, MO_chk_image(b.data(), c.arrived((uint32_t)b.size()))) << c.what;
    // Whatever the damage, reading stays inside the header's length.
    const uint32_t total = readBE32(&b[14]);
    // MO_read is not told the buffer size, so reads are tried only where the stated length is
    // really there.
    if (total > b.size()) continue;
    // Tries each possible section number. The counter is wider than uint8_t, which would wrap at
    // 255 and never end the loop.
    for (unsigned s = 0; s < 256; ++s) {
      void* at = nullptr;
      if (MO_read(b.data(), (uint8_t)s, 0, &at) == 0) {
        EXPECT_GE(static_cast<uint8_t*>(at), b.data()) << c.what;
        EXPECT_LT(static_cast<uint8_t*>(at), b.data() + total) << c.what;
      }
    }
  }
}

TEST(ModuleImage, ImageWithoutSectionsOrTable) {
  ModuleDesc d;
  d.blockTable = false;
  BuiltModule m = buildModule(d);
  EXPECT_EQ(0, MO_chk_image(m.bytes.data(), (uint32_t)m.bytes.size()));
  // 1 means no block table; the sample image with its table gives 0.
  EXPECT_EQ(1, MO_get_checksum_option(m.bytes.data()));
  void* at;
  EXPECT_EQ(MO_E_SECTION, MO_read(m.bytes.data(), 0, 0, &at));
}

}  // namespace
