// Header and block checksums: verification, repair and the callback engine.
#include <gtest/gtest.h>

#include <string.h>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "support/module_builder.h"

using testsupport::buildModule;
using testsupport::builderBlockChecksum;
using testsupport::BuiltModule;
using testsupport::ModuleDesc;
using testsupport::readBE32;

namespace {

// Modules of chosen sizes are built, damaged at known bytes, then checked and repaired. The MO_
// functions work on an image in memory, while the engine functions reach a FakeFile through read
// and write callbacks. A check with repair still reports the state it found, so the tests check a
// second time to see whether the repair held. The checksum functions of the builder serve as an
// independent second calculation.
BuiltModule sized(size_t sectionBytes, bool table = true) {
  ModuleDesc d;
  d.blockTable = table;
  std::vector<uint8_t> data(sectionBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + 5);
  d.sections = {std::vector<uint8_t>(20, 0x11), data};
  return buildModule(d);
}

uint8_t check(std::vector<uint8_t>& b, uint8_t fix, uint16_t* status = nullptr) {
  // 7 is neither of the two answers, so a call that leaves ok unset is noticed.
  uint8_t ok = 7;
  const uint16_t s = MO_chk_checksum(b.data(), fix, &ok);
  if (status) *status = s;
  return ok;
}

TEST(ModuleChecksum, BuiltModulePassesAndEveryFlippedByteFailsUntilFixed) {
  const BuiltModule m = sized(1400);
  std::vector<uint8_t> clean = m.bytes;
  uint16_t status;
  ASSERT_EQ(1, check(clean, 0, &status));
  EXPECT_EQ(0, status);
  const uint32_t total = (uint32_t)clean.size();
  // Header, data in each block, the last data byte and a table word.
  for (uint32_t at : {12u, 100u, 600u, 1100u, m.tableStart - 1, total - 1}) {
    std::vector<uint8_t> b = clean;
    // A flip in the first 32 bytes breaks the header and gives MO_E_IMAGE, while elsewhere the
    // status stays 0 and only ok tells of the damage.
    b[at] ^= 0x40;
    EXPECT_EQ(0, check(b, 0, &status)) << at;
    EXPECT_EQ(at < 32 ? MO_E_IMAGE : 0, status) << at;
    EXPECT_EQ(0, check(b, 1, &status)) << at;
    EXPECT_EQ(0, status) << at;
    EXPECT_EQ(1, check(b, 0, &status)) << at;
    // The repair agrees with the builder's reading of the rule.
    const uint32_t blocks = (total + 511) / 512;
    // The table holds one big-endian 4-byte word for each started block of 512 bytes, so block 2
    // has its word at tableStart + 8.
    for (uint32_t i = 0; i < blocks; ++i)
      EXPECT_EQ(builderBlockChecksum(b, i), readBE32(&b[m.tableStart + 4 * i])) << at << " block " << i;
  }
}

TEST(ModuleChecksum, ImageWithoutTableIsJudgedByItsHeader) {
  std::vector<uint8_t> b = sized(700, false).bytes;
  EXPECT_EQ(1, check(b, 0));
  // Without a table nothing covers the data, so this change goes unnoticed, unlike the one in the
  // header below.
  b[b.size() - 1] ^= 1;
  EXPECT_EQ(1, check(b, 0));
  b[5] ^= 1;
  uint16_t status;
  EXPECT_EQ(0, check(b, 0, &status));
  EXPECT_EQ(MO_E_IMAGE, status);
}

TEST(ModuleChecksum, BadMagicAndTotalLengthBelowTheHeader) {
  std::vector<uint8_t> b = sized(40).bytes;
  b[0] = 0;
  uint16_t status;
  EXPECT_EQ(0, check(b, 0, &status));
  EXPECT_EQ(MO_E_IMAGE, status);
  // Repair recomputes checksums but does not restore the magic, and must leave the byte as it is.
  EXPECT_EQ(0, check(b, 1, &status));
  EXPECT_EQ(0, b[0]);
  b = sized(40).bytes;
  // Bytes 14 to 17 hold the total length, here set to 16, less than the 32-byte header.
  b[14] = b[15] = b[16] = 0;
  b[17] = 16;
  const uint16_t h = testsupport::builderHeaderChecksum(b.data());
  // The header checksum is made right again, so that the refusal comes from the length and not
  // from the checksum.
  b[30] = (uint8_t)(h >> 8);
  b[31] = (uint8_t)h;
  EXPECT_EQ(0, check(b, 0));
  EXPECT_EQ(0, check(b, 1));
}

TEST(ModuleChecksum, SingleBlocksAreCheckedAndRepairedAlone) {
  const BuiltModule m = sized(1400);
  std::vector<uint8_t> b = m.bytes;
  const uint32_t blocks = ((uint32_t)b.size() + 511) / 512;
  ASSERT_EQ(3u, blocks);
  // Byte 700 lies in block 1, which spans 512 to 1023.
  b[700] ^= 1;
  for (uint32_t i = 0; i < blocks; ++i) {
    uint8_t ok = 7;
    ASSERT_EQ(0, MO_chk_block(b.data(), i, 0, &ok));
    EXPECT_EQ(i == 1 ? 0 : 1, ok) << i;
  }
  uint8_t ok = 7;
  ASSERT_EQ(0, MO_chk_block(b.data(), 1, 1, &ok));
  EXPECT_EQ(0, ok);
  ASSERT_EQ(0, MO_chk_block(b.data(), 1, 0, &ok));
  EXPECT_EQ(1, ok);
  EXPECT_EQ(1, check(b, 0));
  // A block past the table has no word to compare with, even while it
  // starts inside the image.
  EXPECT_EQ(MO_E_BLOCK, MO_chk_block(b.data(), blocks, 0, &ok));
  // This number times 512 does not fit in 32 bits, so the block must be refused before a wrapped
  // offset is used.
  EXPECT_EQ(MO_E_BLOCK, MO_chk_block(b.data(), 0x00FFFFFFu, 0, &ok));
  b[1] = 0;
  EXPECT_EQ(MO_E_IMAGE, MO_chk_block(b.data(), 0, 0, &ok));
  std::vector<uint8_t> plain = sized(100, false).bytes;
  ok = 7;
  // With no table there is nothing to compare, so even block 5 of this small image passes.
  EXPECT_EQ(0, MO_chk_block(plain.data(), 5, 0, &ok));
  EXPECT_EQ(1, ok);
}

// A module file seen through the engine's callbacks, with a read that can
// be made to fail from some offset on and a count of writes.
struct FakeFile {
  std::vector<uint8_t> bytes;
  uint32_t failFrom = 0xFFFFFFFFu;
  int writes = 0;
};

// Returns the bytes copied, fewer at the end of the file and 0 beyond it. A range that reaches
// past failFrom fails as a whole: with 4096, reading 4096 bytes from 0 works and one byte more
// does not.
int32_t fileRead(void* user, uint32_t offset, uint32_t length, void* buffer) {
  auto* f = static_cast<FakeFile*>(user);
  if (offset + length > f->failFrom) return -1;
  if (offset >= f->bytes.size()) return 0;
  const uint32_t n = std::min<uint32_t>(length, (uint32_t)f->bytes.size() - offset);
  memcpy(buffer, f->bytes.data() + offset, n);
  return (int32_t)n;
}

// Does not grow the file, so the range must lie within the existing bytes.
int32_t fileWrite(void* user, uint32_t offset, uint32_t length, const void* buffer) {
  auto* f = static_cast<FakeFile*>(user);
  ++f->writes;
  memcpy(f->bytes.data() + offset, buffer, length);
  return (int32_t)length;
}

TEST(ModuleChecksum, EngineOverCallbacksCrossesDataAndTablePieces) {
  // Over 128 blocks, so that the table spans two 512-byte pieces and the
  // data many 4096-byte ones.
  FakeFile f{sized(70000).bytes};
  ASSERT_GT((f.bytes.size() + 511) / 512, 128u);
  EXPECT_EQ(1, VlmFileWalk(&f, fileRead));
  // Byte 66043 lies in block 128, whose word is the first after the 128 words that fill the first
  // 512-byte table piece.
  f.bytes[508 * 130 + 3] ^= 0x80;
  EXPECT_EQ(0, VlmFileWalk(&f, fileRead));
  EXPECT_EQ(1, moCsVerifyHeader(&f, fileRead));
  EXPECT_EQ(1, moCsFixHeader(&f, fileRead, fileWrite));
  // The header was already right, so its repair wrote nothing.
  EXPECT_EQ(0, f.writes);
  EXPECT_EQ(1, moCsFixAll(&f, fileRead, fileWrite));
  // Only one word was wrong, and the repair took a single write.
  EXPECT_EQ(1, f.writes);
  EXPECT_EQ(1, VlmFileWalk(&f, fileRead));
  std::vector<uint8_t> again = f.bytes;
  EXPECT_EQ(1, check(again, 0));

  // Header repair alone rewrites the header and leaves block 0's word.
  f.bytes[12] ^= 1;
  // The table is the end of the file, 4 bytes for each block; this copy shows later that the
  // header repair did not touch it.
  const std::vector<uint8_t> table(f.bytes.end() - 4 * ((f.bytes.size() + 511) / 512), f.bytes.end());
  EXPECT_EQ(0, moCsVerifyHeader(&f, fileRead));
  EXPECT_EQ(1, moCsFixHeader(&f, fileRead, fileWrite));
  EXPECT_EQ(2, f.writes);
  EXPECT_EQ(1, moCsVerifyHeader(&f, fileRead));
  // The header is part of block 0, so that block's old word no longer matches.
  EXPECT_EQ(0, VlmFileWalk(&f, fileRead));
  EXPECT_TRUE(std::equal(table.begin(), table.end(), f.bytes.end() - table.size()));
}

TEST(ModuleChecksum, UnreadableOrShortFilesAreWrong) {
  FakeFile f{sized(5000).bytes};
  f.failFrom = 4096;
  EXPECT_EQ(0, VlmFileWalk(&f, fileRead));
  EXPECT_EQ(0, moCsFixAll(&f, fileRead, fileWrite));
  // The header lies below the failing offset and can still be verified alone.
  EXPECT_EQ(1, moCsVerifyHeader(&f, fileRead));
  f.failFrom = 0xFFFFFFFFu;
  // The header still states the full length, so the walk misses the last 8 bytes.
  f.bytes.resize(f.bytes.size() - 8);
  EXPECT_EQ(0, VlmFileWalk(&f, fileRead));
  // Fewer bytes than the 32-byte header.
  f.bytes.resize(20);
  EXPECT_EQ(0, moCsVerifyHeader(&f, fileRead));
  EXPECT_EQ(0, VlmFileWalk(&f, nullptr));
}

TEST(ModuleChecksum, HeaderChecksumWordMakesTheSumZero) {
  std::vector<uint8_t> b = sized(40).bytes;
  EXPECT_EQ(testsupport::builderHeaderChecksum(b.data()), MO_hdr_checksum(b.data()));
  // The word stored in the header is now out of date; both calculations must still agree on the
  // new one.
  b[20] = 0x5A;
  const uint16_t w = MO_hdr_checksum(b.data());
  EXPECT_EQ(testsupport::builderHeaderChecksum(b.data()), w);
}

}  // namespace
