// The module store: entries by memory type, names, checks of arriving
// images and the start-up load from NV.
#include "vlm_fixture.h"

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"

namespace {

// Drives the module store end to end on images from the fixture: an image goes in through store,
// VlmList_Insert, or VlmAllocEntry followed by VlmFlushSyncModuleMemory, and is then looked up by
// name, image address or memory type. Names match exactly and with their "::" prefix, so a missing
// prefix or a different case finds nothing. User ROM entries are also backed by a "<name>.vl"
// object, which appears on storing and goes on freeing. The later tests pin the limits of section
// offsets and reads, the counting of users and the answers of freeing.
TEST_F(VlmTest, AModuleStoredInUserRomIsFoundByItsQualifiedName) {
  const auto built = module("Prog1");
  VlmEntry* e = store("Prog1", built.bytes);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(e, VlmListFindByName("::Prog1"));
  EXPECT_EQ(nullptr, VlmListFindByName("Prog1"));
  EXPECT_EQ(nullptr, VlmListFindByName("::prog1"));
  EXPECT_EQ(uint32_t{VLM_MEM_USERROM}, VlmEntryGetMemType(e));
  EXPECT_EQ(e, VlmListNext(nullptr, VLM_NEXT_BY_MEMTYPE, VLM_MEM_USERROM));
  EXPECT_EQ(nullptr, VlmListNext(nullptr, VLM_NEXT_BY_MEMTYPE, VLM_MEM_USERRAM));
  EXPECT_EQ(0x12, VlmEntryGetVersion(e));
  EXPECT_EQ(0x34, VlmEntryGetRevision(e));
  EXPECT_EQ(built.bytes, object("USERROM", "Prog1.vl"));
}

TEST_F(VlmTest, AnInsertedPlainNameIsStoredQualified) {
  const auto built = module("abc");
  std::vector<uint8_t> bytes = built.bytes;
  VlmEntry* e = VlmList_Insert(nullptr, bytes.data(), VLM_MEM_PLAIN, static_cast<uint32_t>(bytes.size()), "abc", 0);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("::abc", VlmEntryGetName(e));
  EXPECT_EQ(e, VlmListFindByName("::abc"));
  // Plain memory reads back as type 0, and the walk by memory type finds the entry under that same
  // 0.
  EXPECT_EQ(0u, VlmEntryGetMemType(e));
  EXPECT_EQ(e, VlmListNext(nullptr, VLM_NEXT_BY_MEMTYPE, 0));
  // A plain entry refuses to be freed, and the refusal must leave it listed.
  EXPECT_FALSE(VlmEntryFree(e));
  EXPECT_EQ(e, VlmListFindByName("::abc"));
}

struct Damage {
  const char* what;
  uint32_t offset;  // byte to flip, or cut the image to this length when `cut`
  bool cut;
};

class VlmDamageTest : public VlmTest, public testing::WithParamInterface<Damage> {};

// An image that does not hold what its header promises never enters the
// store, whatever way it comes in.
TEST_P(VlmDamageTest, ADamagedImageIsRefused) {
  const auto built = module("Dmg", 600);
  std::vector<uint8_t> bytes = built.bytes;
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (GetParam().cut)
    size = GetParam().offset;
  else
    bytes[GetParam().offset] ^= 0x5A;
  // First way in: a direct insert, with no name given.
  EXPECT_EQ(nullptr, VlmList_Insert(nullptr, bytes.data(), VLM_MEM_PLAIN, size, nullptr, 0));

  void* address = nullptr;
  ASSERT_EQ(0, VlmAllocEntry(17, VLM_MEM_USERROM, size, "Dmg", &address));
  // Second way in: the image is copied into allocated memory and judged only at the flush. In the
  // cut cases size is the shortened length, so the allocation is as short as the image.
  memcpy(address, bytes.data(), size);
  const uint16_t status = VlmFlushSyncModuleMemory(address);
  // Which check trips first depends on the damage, so any code from MO_E_IMAGE to MO_E_BLOCK will
  // do.
  EXPECT_GE(status, MO_E_IMAGE);
  EXPECT_LE(status, MO_E_BLOCK);
  EXPECT_EQ(nullptr, VlmListFindByImage(address));
  EXPECT_EQ(nullptr, VlmListFindByName("::Dmg"));
}

// A block checksum covers 508 bytes, so offset 300 damages block 0 and 560 damages block 1. Offset
// 5 lies in the header's summed bytes 0 to 29. A cut to 32 keeps the header but loses the section
// offset table.
INSTANTIATE_TEST_SUITE_P(Cases, VlmDamageTest,
                         testing::Values(Damage{"magic", 0, false}, Damage{"header sum", 5, false},
                                         Damage{"data block", 300, false}, Damage{"second block", 560, false},
                                         Damage{"truncated", 400, true}, Damage{"header only", 32, true}));

TEST_F(VlmTest, SectionOffsetsStopAtTheSectionEnd) {
  const auto built = module("Sec", 40);
  VlmEntry* e = store("Sec", built.bytes);
  ASSERT_NE(nullptr, e);
  uint32_t length = 0;
  // An offset equal to the section length is still valid and gives the section's end; 41 is the
  // first refused. The length answered is the whole section's 40, not the 0 bytes left.
  EXPECT_EQ(static_cast<int32_t>(built.sectionStart[1] + 40), VlmGetSectionOffset(e, 1, 40, &length));
  EXPECT_EQ(40u, length);
  EXPECT_EQ(-1, VlmGetSectionOffset(e, 1, 41, &length));
  EXPECT_EQ(-1, VlmGetSectionOffset(e, 2, 0, &length));
}

TEST_F(VlmTest, ReadsStopAtTheImageSize) {
  const auto built = module("Rd");
  VlmEntry* e = store("Rd", built.bytes);
  ASSERT_NE(nullptr, e);
  std::vector<uint8_t> buffer(built.bytes.size() + 100, 0xEE);
  // Reading from offset 10 with room to spare is cut to the size - 10 bytes that remain. A read
  // starting exactly at the end answers 0, not an error.
  EXPECT_EQ(static_cast<int32_t>(built.bytes.size() - 10),
            VlmReadImage(e, buffer.data(), 10, static_cast<uint32_t>(buffer.size())));
  EXPECT_EQ(0, VlmReadImage(e, buffer.data(), static_cast<uint32_t>(built.bytes.size()), 4));
  // The first byte behind the copied ones still holds the 0xEE fill, so nothing was written past
  // the answered count.
  EXPECT_EQ(0xEE, buffer[built.bytes.size() - 10]);
}

TEST_F(VlmTest, UsersAreCountedUntilTheLastLeaves) {
  VlmEntry* e = store("Usr", module("Usr").bytes);
  ASSERT_NE(nullptr, e);
  MoHandle* h = install(e);
  int a = 0, b = 0;
  EXPECT_FALSE(moHasUsers(h));
  EXPECT_TRUE(VlmEntryAddUser(e, &a));
  EXPECT_TRUE(VlmEntryAddUser(e, &a));
  EXPECT_TRUE(VlmEntryAddUser(e, &b));
  EXPECT_TRUE(VlmEntryRemoveUser(e, &a));
  EXPECT_TRUE(VlmEntryRemoveUser(e, &b));
  // The same user was added twice and removed once, so one use by a remains even though b has
  // left.
  EXPECT_TRUE(moHasUsers(h));
  EXPECT_TRUE(VlmEntryRemoveUser(e, &a));
  EXPECT_FALSE(VlmEntryRemoveUser(e, &a));
  EXPECT_FALSE(moHasUsers(h));
}

TEST_F(VlmTest, FreeingAnUnknownAddressAnswers1) {
  int x = 0;
  EXPECT_EQ(1, VlmFreeModuleMemory(&x));
  VlmEntry* e = store("Fr", module("Fr").bytes);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0, VlmFreeModuleMemory(VlmEntryGetImage(e)));
  EXPECT_EQ(nullptr, VlmListFindByName("::Fr"));
  EXPECT_FALSE(hasObject("USERROM", "Fr.vl"));
}

}  // namespace
