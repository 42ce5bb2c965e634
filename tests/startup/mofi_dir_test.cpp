/*
 * Runs the directory walk of the module loader against real files in temporary directories. Images
 * from the module builder are written out as they are, cut, damaged or packed with the host's tar,
 * then VlmLoadDir is called and the module list is searched for the outcome. Two results are kept
 * apart: a file that is passed over leaves the walk true, while a damaged one turns it false. The
 * lookups for the two special "@" files are checked for who ends up owning the image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "startup/module/mofi_dir.h"
#include "startup/module/vlm.h"
#include "support/module_builder.h"
#include "support/temp_dir.h"
#include "vlm_fixture.h"

namespace {

using testsupport::buildModule;
using testsupport::ModuleDesc;
using testsupport::TempDir;

// Builds the same bytes for the same arguments, so tests can call it again to get the expected
// image instead of keeping the first one.
std::string moduleBytes(const std::string& name, uint8_t fill = 0x11) {
  ModuleDesc desc;
  desc.name = name;
  desc.sections = {std::vector<uint8_t>(52, fill), std::vector<uint8_t>(700, (uint8_t)(fill + 1))};
  const auto built = buildModule(desc);
  return std::string(built.bytes.begin(), built.bytes.end());
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Packs `names` of the directory with the real tar into `archive`.
void tarCzf(const TempDir& dir, const std::string& archive, const std::string& names) {
  // The cd happens in the shell that std::system starts, so the test's own working directory stays
  // put. The names are left unquoted so that the shell splits them into separate members.
  const std::string command = "cd '" + dir.path().string() + "' && tar czf '" + archive + "' " + names;
  // A failed assert leaves just this helper; the calling test goes on without its archive.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class MofiDir : public VlmTest {
 protected:
  static bool has(const char* name) { return VlmListFindByName(name) != nullptr; }
};

TEST_F(MofiDir, LoadsModuleFilesAndArchiveMembers) {
  TempDir modules("mofi-dir"), staging("mofi-stage");
  modules.write("a.vl", moduleBytes("ModA"));
  // The upper-case endings here and on the archive must be recognised like the lower-case ones.
  modules.write("B.VL", moduleBytes("ModB"));
  modules.write("notes.txt", "not a module");
  staging.write("c.vl", moduleBytes("ModC"));
  staging.write("d.vl", moduleBytes("ModD"));
  // Members whose size is not their header's total length are passed over.
  staging.write("readme.txt", std::string(600, 'r'));
  staging.write("cut.vl", moduleBytes("ModCut").substr(0, 300));
  tarCzf(staging, (modules.path() / "pack.TAR.GZ").string(), "c.vl d.vl readme.txt cut.vl");

  const uint32_t before = VlmListCount();
  EXPECT_TRUE(VlmLoadDir(modules.path().c_str()));
  // Two plain files and two archive members make 4; the text file and the cut member add nothing.
  // Counting from a baseline keeps entries that were there before out of the sum.
  EXPECT_EQ(VlmListCount(), before + 4);
  for (const char* name : {"::ModA", "::ModB", "::ModC", "::ModD"}) {
    VlmEntry* entry = VlmListFindByName(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->memType, (uint32_t)VLM_MEM_PLAIN);
    EXPECT_EQ(VlmEntryGetMemType(entry), 0u);
  }
  EXPECT_FALSE(has("::ModCut"));
  // The store's copy is the file's image byte for byte.
  const std::string expected = moduleBytes("ModC");
  VlmEntry* c = VlmListFindByName("::ModC");
  ASSERT_EQ(VlmEntryGetSize(c), expected.size());
  EXPECT_EQ(std::string(static_cast<const char*>(VlmEntryGetImage(c)), expected.size()), expected);
}

TEST_F(MofiDir, EmptyDirectoryIsFineAMissingOneIsNot) {
  TempDir modules("mofi-empty");
  EXPECT_TRUE(VlmLoadDir(modules.path().c_str()));
  EXPECT_FALSE(VlmLoadDir((modules.path() / "missing").c_str()));
  EXPECT_FALSE(VlmLoadDir(nullptr));
}

// The sizes are too small by a cut, too large by the 8 bytes of "trailing", and a single byte that
// cannot hold a header. None of them is an error for the walk.
TEST_F(MofiDir, ModuleFileOfAnotherSizeIsNotTaken) {
  TempDir modules("mofi-short");
  modules.write("short.vl", moduleBytes("Short").substr(0, 200));
  modules.write("long.vl", moduleBytes("Long") + "trailing");
  modules.write("tiny.vl", "x");
  const uint32_t before = VlmListCount();
  EXPECT_TRUE(VlmLoadDir(modules.path().c_str()));
  EXPECT_EQ(VlmListCount(), before);
}

TEST_F(MofiDir, DamagedModuleOfTheRightSizeFailsTheWalk) {
  TempDir modules("mofi-damaged");
  std::string bytes = moduleBytes("Bad");
  // The length stays right, so the file gets past the size comparison and fails on its content.
  bytes[100] ^= 0x5A;  // a block checksum no longer matches
  modules.write("bad.vl", bytes);
  EXPECT_FALSE(VlmLoadDir(modules.path().c_str()));
  EXPECT_FALSE(has("::Bad"));
}

TEST_F(MofiDir, DamagedArchiveStreamEndsTheWalkWithFalse) {
  TempDir staging("mofi-stage");
  for (int i = 0; i < 4; ++i) staging.write("m" + std::to_string(i) + ".vl", moduleBytes("Arc" + std::to_string(i)));
  const std::string good = (staging.path() / "good.tar.gz").string();
  tarCzf(staging, good, "m0.vl m1.vl m2.vl m3.vl");
  const std::string archive = readAll(good);
  // The edits below touch bytes 40 to 59 and the sixth byte from the end; a shorter archive would
  // put them out of range or on top of each other.
  ASSERT_GT(archive.size(), 100u);

  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string flipped = archive;
  for (size_t i = 40; i < 60; ++i) flipped[i] ^= 0xA5;
  std::string badTrailer = archive;
  // A gzip stream ends with four CRC bytes and four length bytes, so size - 6 falls inside the
  // CRC. All data still unpacks, and just the final comparison can notice.
  badTrailer[badTrailer.size() - 6] ^= 0xFF;  // CRC-32 of the data
  const Damage cases[] = {
      {"deflate data", flipped},
      {"cut short", archive.substr(0, archive.size() / 2)},
      {"crc", badTrailer},
  };
  for (const Damage& c : cases) {
    // A fresh directory per case leaves the broken archive as the sole reason for a false result.
    TempDir modules("mofi-broken");
    modules.write("broken.tar.gz", c.bytes);
    EXPECT_FALSE(VlmLoadDir(modules.path().c_str())) << c.what;
  }
}

TEST_F(MofiDir, PathThatDoesNotFitFailsTheWalk) {
  TempDir modules("mofi-long");
  // The name has 253 characters, which a Linux file system still accepts, but the directory in
  // front of it makes the full path too long for the walk.
  const std::string name = std::string(250, 'n') + ".vl";
  modules.write(name, moduleBytes("LongPath"));
  EXPECT_FALSE(VlmLoadDir(modules.path().c_str()));
  EXPECT_FALSE(has("::LongPath"));
}

TEST_F(MofiDir, SysconfAndSbFiles) {
  TempDir modules("mofi-special");
  modules.write("@CFsystem.vl", moduleBytes("syscf"));
  modules.write("@sbdefault.vl", moduleBytes("sysdef"));
  void* image = nullptr;
  ASSERT_TRUE(VlmFindSysconfFile(modules.path().c_str(), &image));
  VlmEntry* entry = VlmListFindByName("::syscf");
  ASSERT_NE(entry, nullptr);
  // The image handed out is the list entry's own, not a second copy, so it is not freed here.
  EXPECT_EQ(VlmEntryGetImage(entry), image);

  void* sb = nullptr;
  ASSERT_TRUE(VlmReadSbFile(modules.path().c_str(), &sb));
  EXPECT_EQ(VlmListFindByName("::sysdef"), nullptr);  // read, not entered
  const std::string expected = moduleBytes("sysdef");
  EXPECT_EQ(std::string(static_cast<const char*>(sb), expected.size()), expected);
  // No list entry holds this image, so the caller has to release it.
  VlmFreeFileImage(sb);

  TempDir broken("mofi-special-bad");
  broken.write("@sbdefault.vl", "garbage that is no module");
  EXPECT_FALSE(VlmReadSbFile(broken.path().c_str(), &sb));
  // sb still held the released pointer from above, so null here shows that a failed read clears
  // the output.
  EXPECT_EQ(sb, nullptr);
  EXPECT_FALSE(VlmFindSysconfFile(broken.path().c_str(), &image));
}

}  // namespace
