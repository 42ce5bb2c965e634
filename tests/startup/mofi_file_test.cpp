/*
 * Creates, opens and closes module files through the moFi handle calls and then reads them back
 * from disk. The open mode decides how closely a file is checked on opening and whether its block
 * checksums are renewed on closing. The tests therefore close the handle before they look at the
 * bytes, and compare the result with MO_chk_checksum. Refused calls must leave both the caller's
 * template and files already on disk as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mofi.h"
#include "support/module_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Takes a copy because the check wants a writable pointer. ok starts at 0, so a check that fails
// before storing an answer counts as a wrong checksum.
uint8_t fileChecksumOk(std::vector<uint8_t> bytes) {
  uint8_t ok = 0;
  MO_chk_checksum(bytes.data(), 0, &ok);
  return ok;
}

class MofiFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RtkKernelInit(), 0);
    ASSERT_EQ(fdiskInit(0), 0);
  }
  TempDir dir{"mofi-file"};
  uint8_t tmpl[32] = {};
  // The bytes 0x12 and 0x34 come back as the version text "1.23.4", one hex digit per character.
  const uint8_t info[16] = {0x12, 0, 0, 0, 0, 0, 0x34};
  const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  MoSectionPart parts[2] = {{info, sizeof info}, {data, sizeof data}};
  std::string path(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(MofiFile, CreatedFileIsASoundModuleAndTheTemplateStays) {
  tmpl[2] = 17;
  // The call passes no number of parts; this 2 matches the two entries in parts.
  tmpl[13] = 2;
  uint8_t before[32];
  memcpy(before, tmpl, sizeof before);
  MoFiHandle* file = moFiCreate(path("a.vl").c_str(), "plant::Prog1", tmpl, parts, MOFI_MODE_HEADER, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(memcmp(before, tmpl, sizeof before), 0);
  EXPECT_EQ(moFiGetType(file), 17u);
  char text[40];
  EXPECT_STREQ(moFiGetName(file, 0, text, sizeof text), "plant::Prog1");
  EXPECT_STREQ(moFiGetName(file, 1, text, sizeof text), "plant");
  EXPECT_STREQ(moFiGetName(file, 2, text, sizeof text), "Prog1");
  EXPECT_STREQ(moFiGetMoVersion(file, text, sizeof text), "1.23.4");
  // "1.23.4" needs 7 bytes with its terminator, so 6 is refused instead of giving a cut text.
  EXPECT_EQ(moFiGetMoVersion(file, text, 6), nullptr);
  EXPECT_FALSE(moFiIsInstallable(file));
  uint32_t length = 0;
  EXPECT_GT(moFiOffset(file, 1, 9, &length), 0);
  // The 9 data bytes are stored as 12, a multiple of four. Offset 9 lies in the padding and is
  // still accepted, while 13 is past it.
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(moFiOffset(file, 1, 13, &length), -1);
  EXPECT_EQ(moFiOffset(file, 3, 0, nullptr), -1);  // two sections and the dependency one
  EXPECT_EQ(moFiCheckChksum(file, 0, 0), 1);
  // The size is taken now because the handle is gone after the close.
  const uint32_t size = moFiGetSize(file);
  moFiClose(file);
  const auto bytes = readAll(path("a.vl"));
  ASSERT_EQ(bytes.size(), size);
  EXPECT_EQ(MO_chk_image(bytes.data(), size), 0);
  EXPECT_EQ(fileChecksumOk(bytes), 1);
}

TEST_F(MofiFile, FailedCreationKeepsTemplateAndExistingFile) {
  tmpl[13] = 2;
  uint8_t before[32];
  memcpy(before, tmpl, sizeof before);
  const std::string existing = dir.write("taken.vl", "keep me");
  EXPECT_EQ(moFiCreate(existing.c_str(), "Prog1", tmpl, parts, MOFI_MODE_HEADER, 0), nullptr);
  // A slash in the name is refused, and the check further down shows that no file is left behind
  // for it.
  EXPECT_EQ(moFiCreate(path("b.vl").c_str(), "x/y::Prog1", tmpl, parts, MOFI_MODE_HEADER, 0), nullptr);
  EXPECT_EQ(moFiCreate(path("c.vl").c_str(), "Prog 1!", tmpl, parts, MOFI_MODE_HEADER, 0), nullptr);
  EXPECT_EQ(memcmp(before, tmpl, sizeof before), 0);
  const auto kept = readAll(existing);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
  EXPECT_FALSE(std::filesystem::exists(path("b.vl")));
  EXPECT_EQ(moFiOpen(existing.c_str(), 100, MOFI_MODE_HEADER), nullptr);
  // The refused open must not have changed the length either; "keep me" is 7 bytes.
  EXPECT_EQ(readAll(existing).size(), 7u);
}

TEST_F(MofiFile, ChecksumModesAtClose) {
  testsupport::ModuleDesc desc;
  desc.sections = {std::vector<uint8_t>(16, 3), std::vector<uint8_t>(600, 4)};
  const auto built = testsupport::buildModule(desc);
  const std::string image(built.bytes.begin(), built.bytes.end());
  const uint8_t junk[4] = {0xDE, 0xAD, 0xBE, 0xEF};

  const std::string never = dir.write("never.vl", image);
  MoFiHandle* file = moFiOpen(never.c_str(), 0, MOFI_MODE_NEVER);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(moFiWrite(file, junk, 200, sizeof junk), 4);
  moFiClose(file);
  // The four bytes replaced section data filled with 4, and this mode left the table alone, so the
  // stored word no longer fits.
  EXPECT_EQ(fileChecksumOk(readAll(never)), 0);

  // Mode 2 renews at close even when nothing was written through it.
  file = moFiOpen(never.c_str(), 0, MOFI_MODE_ALWAYS);
  ASSERT_NE(file, nullptr);
  moFiClose(file);
  EXPECT_EQ(fileChecksumOk(readAll(never)), 1);

  // Mode 3 refuses a file whose blocks are wrong; mode 0 looks at the header only.
  std::string damaged = image;
  // A single flipped bit in the block data leaves the header intact, which is what separates the
  // two modes below.
  damaged[300] ^= 0x40;
  const std::string bad = dir.write("bad.vl", damaged);
  EXPECT_EQ(moFiOpen(bad.c_str(), 0, MOFI_MODE_FULL), nullptr);
  file = moFiOpen(bad.c_str(), 0, MOFI_MODE_HEADER);
  ASSERT_NE(file, nullptr);
  moFiClose(file);
  // 7 is not a known mode and is refused, although the same file has just opened in header mode.
  EXPECT_EQ(moFiOpen(bad.c_str(), 0, 7), nullptr);

  const std::string foreign = dir.write("foreign.vl", std::string(64, 'z'));
  // This mode opens even a file that is no module. The getters then answer with fallbacks: type
  // 255, no name and version "0.00.0".
  file = moFiOpen(foreign.c_str(), 0, MOFI_MODE_NEVER);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(moFiGetType(file), 255u);
  char text[8];
  EXPECT_EQ(moFiGetName(file, 0, text, sizeof text), nullptr);
  EXPECT_STREQ(moFiGetMoVersion(file, text, sizeof text), "0.00.0");
  moFiClose(file);
}

}  // namespace
