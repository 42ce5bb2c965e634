/*
 * Builds modules in the store from a template header and section parts, by copying an existing
 * module, and as the set of simulated system modules. The tests then read the resulting image byte
 * by byte: the section count at byte 13, the big-endian section offsets from byte 32 and the
 * section contents. They also look the new entry up in the module list, by image or by name.
 * Refused calls must leave the template, the list and the caller's image pointer in a defined
 * state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/vlm_create.h"
#include "support/module_builder.h"
#include "vlm_fixture.h"

namespace {

using testsupport::readBE32;

// The template and parts shared by the creation tests. Byte 13 of the template is the section
// count and must match the number of parts, because CreateVlmModule is given no count of its own.
class VlmCreate : public VlmTest {
 protected:
  uint8_t tmpl[32] = {};
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  const uint8_t eight[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  MoSectionPart parts[2] = {{five, 5}, {eight, 8}};

  void SetUp() override {
    VlmTest::SetUp();
    tmpl[2] = 0x22;
    tmpl[13] = 2;
  }
  // A section's length is the distance to the next offset, so the table has one entry more than
  // there are sections. With two sections it fills bytes 32 to 43.
  static uint32_t sectionLength(const uint8_t* image, uint32_t i) {
    return readBE32(image + 36 + 4 * i) - readBE32(image + 32 + 4 * i);
  }
};

TEST_F(VlmCreate, TwoSectionsWithoutDependency) {
  uint8_t before[32];
  memcpy(before, tmpl, sizeof before);
  void* image = nullptr;
  ASSERT_EQ(CreateVlmModule("Made", tmpl, parts, VLM_MEM_PLAIN, MO_CREATE_NO_DEPENDENCY, &image), 0);
  EXPECT_EQ(memcmp(before, tmpl, sizeof before), 0);
  const auto* p = static_cast<const uint8_t*>(image);
  EXPECT_EQ(p[13], 2);
  EXPECT_EQ(p[25], 0);
  EXPECT_TRUE(p[26] & 0x40);
  EXPECT_EQ(readBE32(p + 32) % 4, 0u);
  // The 5-byte part occupies 8 bytes because of padding, so the content check below compares only
  // the 5 bytes that were supplied.
  EXPECT_EQ(sectionLength(p, 0), 8u);
  EXPECT_EQ(sectionLength(p, 1), 8u);
  EXPECT_EQ(memcmp(p + readBE32(p + 32), five, 5), 0);
  EXPECT_EQ(memcmp(p + readBE32(p + 36), eight, 8), 0);
  uint8_t ok = 0;
  EXPECT_EQ(MO_chk_checksum(image, 0, &ok), 0);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(MO_chk_image(image, readBE32(p + 14)), 0);
  char name[40];
  EXPECT_STREQ(MO_get_name(image, MO_NAME_QUALIFIED, name, sizeof name), "::Made");
  EXPECT_STREQ(VlmEntryGetName(VlmListFindByImage(image)), "::Made");
}

// Without the no-dependency flag a third section is added: the image counts 3 and byte 25 holds
// its index, 2. The template must still say 2, or its next use would ask for a part that does not
// exist.
TEST_F(VlmCreate, DependencySectionIsAppendedTemplateStaysAsItWas) {
  uint8_t before[32];
  memcpy(before, tmpl, sizeof before);
  void* image = nullptr;
  ASSERT_EQ(CreateVlmModule("plant::Dep", tmpl, parts, VLM_MEM_PLAIN, 0, &image), 0);
  EXPECT_EQ(memcmp(before, tmpl, sizeof before), 0);
  auto* p = static_cast<uint8_t*>(image);
  ASSERT_EQ(p[13], 3);
  EXPECT_EQ(p[25], 2);
  ASSERT_EQ(sectionLength(p, 2), 36u);
  // The offset of section 2 stands at 32 + 4 * 2 = 40.
  const uint8_t* dep = p + readBE32(p + 40);
  EXPECT_EQ(readBE32(dep), 0x2B76u);
  EXPECT_EQ(readBE32(dep + 8), 18u);
  EXPECT_EQ(dep[32], 5);
  EXPECT_EQ(dep[35], 2);
  uint8_t ok = 0;
  EXPECT_EQ(MO_chk_checksum(image, 0, &ok), 0);
  EXPECT_EQ(ok, 1);
  EXPECT_STREQ(VlmEntryGetName(VlmListFindByImage(image)), "plant::Dep");
}

TEST_F(VlmCreate, OneCharacterScopeFillsA64ByteExtension) {
  void* image = nullptr;
  ASSERT_EQ(CreateVlmModule("s::Ext", tmpl, parts, VLM_MEM_PLAIN, MO_CREATE_NO_DEPENDENCY, &image), 0);
  const auto* p = static_cast<const uint8_t*>(image);
  // The extension begins right after the offset table, at 36 + 8 = 44. One leading byte, 59
  // characters and a terminator make 61 bytes, padded to 64, so the first section starts at 108.
  const uint32_t extStart = 36 + 4 * 2;
  EXPECT_EQ(p[extStart], 0);
  EXPECT_EQ(strlen(reinterpret_cast<const char*>(p + extStart + 1)), 59u);
  EXPECT_EQ(readBE32(p + 32), extStart + 64);
  EXPECT_EQ(memcmp(p + extStart + 64, five, 5), 0);
}

TEST_F(VlmCreate, RefusedNamesLeaveTemplateAndStoreAlone) {
  // In order: characters outside the alphabet, an empty name, 11 characters where 10 are allowed,
  // a slash in the scope, a 21-character scope, and a scope with no name after it.
  const char* names[] = {"bad name!", "", "a2345678901", "a/b::Name", "a23456789012345678901::N", "s::"};
  for (const char* name : names) {
    uint8_t before[32];
    memcpy(before, tmpl, sizeof before);
    const uint32_t entries = VlmListCount();
    // A non-null start value proves that the refused call itself clears the pointer.
    void* image = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateVlmModule(name, tmpl, parts, VLM_MEM_PLAIN, 0, &image), MO_E_CREATE_NAME) << name;
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(memcmp(before, tmpl, sizeof before), 0) << name;
    EXPECT_EQ(VlmListCount(), entries) << name;
  }
}

// All three sections are copied, but byte 25 becomes 0, so the former dependency section is
// carried over without being marked as one. The copy needs a checksum of its own because its
// header differs from the source's.
TEST_F(VlmCreate, CopyHasTheSectionsAndNoDependencyIndex) {
  void* source = nullptr;
  ASSERT_EQ(CreateVlmModule("Src", tmpl, parts, VLM_MEM_PLAIN, 0, &source), 0);
  void* copy = nullptr;
  ASSERT_EQ(CopyVlmModule(source, "Dst", VLM_MEM_DRAM, 0, &copy), 0);
  const auto* p = static_cast<const uint8_t*>(copy);
  EXPECT_EQ(p[13], 3);
  EXPECT_EQ(p[25], 0);
  EXPECT_EQ(p[3], 3);
  EXPECT_EQ(memcmp(p + readBE32(p + 32), five, 5), 0);
  uint8_t ok = 0;
  EXPECT_EQ(MO_chk_checksum(copy, 0, &ok), 0);
  EXPECT_EQ(ok, 1);
  EXPECT_NE(VlmListFindByName("::Dst"), nullptr);
  // Without a new name the source must be installed to lend its name.
  EXPECT_EQ(CopyVlmModule(source, nullptr, VLM_MEM_DRAM, 0, &copy), VLM_E_COPY);
  // The pointer still held the first copy's address, so null here shows that the failing call
  // reset it.
  EXPECT_EQ(copy, nullptr);
}

TEST_F(VlmCreate, SimulatedSystemModules) {
  const uint32_t before = VlmListCount();
  ASSERT_EQ(VlmCreateSimModules(), 0);
  EXPECT_EQ(VlmListCount(), before + 34);
  VlmEntry* entry = VlmListFindByName("::$ddmbtcpsl");
  ASSERT_NE(entry, nullptr);
  const auto* p = static_cast<const uint8_t*>(VlmEntryGetImage(entry));
  EXPECT_EQ(p[2], 0x12);
  EXPECT_EQ(p[3], 2);
  EXPECT_EQ(p[12], 255);
  EXPECT_EQ(p[13], 9);
  EXPECT_TRUE(p[26] & 0x40);
  EXPECT_EQ(sectionLength(p, 0), 52u);
  EXPECT_EQ(memcmp(p + readBE32(p + 36), "@SIM", 4), 0);
  // An empty section is allowed: its offset equals that of the next one.
  EXPECT_EQ(sectionLength(p, 2), 0u);

  void* image = nullptr;
  ASSERT_EQ(VlmCreateSimModule("sysserv", 7, 255, 2, 0x4000, nullptr, nullptr, nullptr, &image), 0);
  p = static_cast<const uint8_t*>(image);
  const uint8_t* s0 = p + readBE32(p + 32);
  // The value 0x4000 passed above is stored big-endian in bytes 38 and 39.
  EXPECT_EQ(s0[38], 0x40);
  EXPECT_EQ(s0[39], 0x00);
  EXPECT_EQ(memcmp(s0 + 1, s0 + 7, 5), 0);
  RtkRtcTime date{};
  VlmEntryGetMTime(VlmListFindByImage(image), &date);
  EXPECT_EQ(date.year, 2023);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 19);
  const uint8_t* s5 = p + readBE32(p + 52);
  // The remaining eight bytes are zero by initialisation and are compared too.
  const uint8_t program[12] = {2, 2, 2, 1};
  EXPECT_EQ(memcmp(s5, program, sizeof program), 0);
  // A second set repeats the names.
  ASSERT_EQ(VlmCreateSimModules(), 0);
  // The list accepts repeated names: 34 from the first set, 1 made singly and 34 from the second
  // set give 69.
  EXPECT_EQ(VlmListCount(), before + 69);
}

}  // namespace
