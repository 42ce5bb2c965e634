// Start-up load of the module blocks of NV memory into the store.
#include "vlm_fixture.h"

namespace {

// The list uses the name inside the module, not the file name: "L2_00000007.vl" appears as
// "::One", and the digits of its file name become sequence number 7. A block with a wrong magic is
// no module at all, so it is deleted from NV memory and does not make the load fail.
TEST_F(VlmTest, TwoGoodModulesAndOneWithAWrongMagicGiveTwoEntries) {
  device("USERROM").put("L2_00000007.vl", module("One").bytes);
  device("USERROM").put("Two.vl", module("Two").bytes);
  auto bad = module("Bad").bytes;
  bad[0] = 0;
  device("USERROM").put("Bad.vl", bad);
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERROM));
  EXPECT_EQ(0, VlmLoadFromNvAll(VLM_MEM_USERROM));
  EXPECT_EQ(2u, VlmListCount());
  VlmEntry* one = VlmListFindByName("::One");
  ASSERT_NE(nullptr, one);
  EXPECT_EQ(7u, VlmEntryGetSeqNo(one));
  EXPECT_NE(nullptr, VlmEntryGetImage(one));
  EXPECT_NE(nullptr, VlmListFindByName("::Two"));
  EXPECT_FALSE(hasObject("USERROM", "Bad.vl"));
}

// A block whose magic is right but whose content is damaged may be the
// only copy of the module: it is refused and kept.
TEST_F(VlmTest, ADamagedBodyIsRefusedAndKeptInNv) {
  device("USERROM").put("One.vl", module("One").bytes);
  auto damaged = module("Sum", 600).bytes;
  // The flipped bit keeps the length right and spoils only the content; the cut block below ends
  // before its full length instead.
  damaged[300] ^= 1;
  device("USERROM").put("Sum.vl", damaged);
  auto cut = module("Cut", 600).bytes;
  cut.resize(200);
  device("USERROM").put("Cut.vl", cut);
  device("USERROM").put("Two.vl", module("Two").bytes);
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERROM));
  // The result reports that something was refused, not how much: it is 1 for two damaged blocks.
  // The two good modules are loaded all the same.
  EXPECT_EQ(1, VlmLoadFromNvAll(VLM_MEM_USERROM));
  EXPECT_EQ(2u, VlmListCount());
  EXPECT_EQ(nullptr, VlmListFindByName("::Sum"));
  EXPECT_EQ(nullptr, VlmListFindByName("::Cut"));
  EXPECT_EQ(damaged, object("USERROM", "Sum.vl"));
  EXPECT_EQ(cut, object("USERROM", "Cut.vl"));
}

// Flag 0x80 in header byte 26 defers the image: the entry is listed with a null image pointer. The
// version 0x12 can already be read through the handle at that point, and only moLoadImage brings
// the image in, after which handle and entry point to the same one.
TEST_F(VlmTest, AnOnDemandModuleStartsWithoutImageAndIsCheckedWhenLoaded) {
  device("USERROM").put("Lazy.vl", module("Lazy", 64, 0x80).bytes);
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERROM));
  ASSERT_EQ(0, VlmLoadFromNvAll(VLM_MEM_USERROM));
  VlmEntry* e = VlmListFindByName("::Lazy");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(nullptr, VlmEntryGetImage(e));
  MoHandle* h = install(e);
  EXPECT_EQ(0x12, moGetVersion(h));
  EXPECT_NE(nullptr, moLoadImage(h));
  EXPECT_EQ(moGetModulePtr(h), VlmEntryGetImage(e));
}

// One load kind and the module names it should bring in, in list order.
struct Level {
  uint32_t kind;
  std::vector<std::string> loaded;
};

class VlmLevelTest : public VlmTest, public testing::WithParamInterface<Level> {};

// Prefix and extension are matched without regard to case, so "l3_00000003.VL" counts as level 3.
// The ".pv" file holds a good module but is not loaded under any kind, because its file name does
// not qualify.
TEST_P(VlmLevelTest, ThePrefixOfTheFileNameGivesTheLevel) {
  device("USERROM").put("L2_00000002.vl", module("A").bytes);
  device("USERROM").put("l3_00000003.VL", module("B").bytes);
  device("USERROM").put("L4_00000004.vl", module("C").bytes);
  device("USERROM").put("Plain.vl", module("D").bytes);
  device("USERROM").put("L2_notmod.pv", module("E").bytes);
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERROM));
  ASSERT_EQ(0, VlmLoadFromNv(VLM_MEM_USERROM, GetParam().kind));
  std::vector<std::string> names;
  // Passing null starts the walk at the head of the list.
  for (VlmEntry* e = VlmListNext(nullptr, VLM_NEXT_ANY, 0); e; e = VlmListNext(e, VLM_NEXT_ANY, 0))
    names.push_back(VlmEntryGetName(e));
  EXPECT_EQ(GetParam().loaded, names);
}

// Kind 0 takes files without a level prefix, kinds 1 to 3 take L2 to L4, and kind 4 takes all of
// these.
INSTANTIATE_TEST_SUITE_P(Kinds, VlmLevelTest,
                         testing::Values(Level{0, {"::D"}}, Level{1, {"::A"}}, Level{2, {"::B"}}, Level{3, {"::C"}},
                                         Level{4, {"::A", "::B", "::C", "::D"}}));

}  // namespace
