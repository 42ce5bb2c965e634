/*
 * Tests the process image table with its consumers, slot masks and buffer sets, and the helpers
 * for bits, names and cycle times. The central path is the producer's cycle: take a slot from the
 * masks, publish its buffer with imgSlotExchange, then store the returned consumer mask for the
 * slot published before. Consumers move to the current buffer through imgConsumerAct. The table is
 * shared by the whole process and cannot be made twice, so the fixture calls imgExit after each
 * test.
 */
#include "pv/img.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "cyclicsystem/sios_notify.h"
#include "kernel/rtk_object.h"

namespace {

class Img : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RtkKernelInit()); }
  void TearDown() override { imgExit(); }
};

TEST_F(Img, EntriesOneToNMinusOneAreHandedOutNeverZero) {
  ASSERT_EQ(0, imgInit(64, 12));
  EXPECT_EQ(-1, imgInit(64, 12)) << "twice";
  for (int32_t i = 1; i <= 63; ++i) ASSERT_EQ(i, imgAllocImage());
  EXPECT_EQ(-1, imgAllocImage());
  imgFreeImage(17);
  // Neither 0 nor 64 is a valid entry of this table, and freeing them must change nothing: the
  // next allocation returns 17, the only entry really freed.
  imgFreeImage(0);
  imgFreeImage(64);
  EXPECT_EQ(17, imgAllocImage());
  EXPECT_EQ(0, imgExit());
  // Consumer capacities from 1 to 31 are accepted; a slot's 32-bit mask also has to hold
  // IMG_SLOT_OWNED. A refused imgInit must leave no table behind, or the last call here would fail
  // as a second one.
  for (uint32_t capacity : {0u, 32u}) EXPECT_EQ(-1, imgInit(8, capacity));
  EXPECT_EQ(-1, imgInit(0, 1));
  EXPECT_EQ(0, imgInit(8, 31)) << "made again after imgExit";
}

TEST_F(Img, NamedConsumersAreSharedAndCountedCapacityIsEnforced) {
  ASSERT_EQ(0, imgInit(8, 2));
  uintptr_t* a = imgConsumerAlloc("TC1");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, imgConsumerAlloc("TC1"));
  // The empty string is a name like others and takes a bit of its own.
  uintptr_t* b = imgConsumerAlloc("");
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(nullptr, imgConsumerAlloc("TC2")) << "both bits taken";
  imgConsumerFree(a);
  EXPECT_EQ(nullptr, imgConsumerAlloc("TC2")) << "TC1 still has one reference";
  imgConsumerFree(a);
  EXPECT_NE(nullptr, imgConsumerAlloc("TC2"));
  imgExit();
  EXPECT_EQ(nullptr, imgConsumerAlloc("TC3")) << "no table";
}

// A producer with C + 2 slots and C consumers acting at random: it never
// runs out of slots and never writes a buffer a consumer holds.
TEST_F(Img, CPlusTwoSlotsNeverRunDry) {
  // The worst case needs one slot per consumer still on an older buffer, one published and one
  // being written: 3 + 1 + 1 = 5 slots for three consumers.
  for (uint32_t consumers : {1u, 3u}) {
    SCOPED_TRACE(consumers);
    ASSERT_EQ(0, imgInit(4, consumers));
    std::vector<uintptr_t*> cs;
    for (uint32_t c = 0; c < consumers; ++c) cs.push_back(imgConsumerAlloc(std::to_string(c).c_str()));
    int32_t entry = imgAllocImage();
    uint32_t* masks = imgSlotMaskCreate(static_cast<int32_t>(consumers + 2));
    static int overruns = 0;
    imgSetNotifyCallback([] { ++overruns; });
    // The addresses are only labels and are not dereferenced; slot 2 becomes 0x1200.
    auto buffer = [](int32_t slot) { return uintptr_t(0x1000 + slot * 0x100); };
    int32_t p = imgSlotMaskAlloc(masks);
    imgSlotExchange(entry, buffer(p));
    std::mt19937 rng(7);
    for (int cycle = 0; cycle < 5000; ++cycle) {
      for (uintptr_t* c : cs) {
        // Acting in about one cycle of three lets consumers fall behind by different amounts, so
        // that they hold different old buffers.
        if (rng() % 3 == 0) {
          ASSERT_EQ(0, imgConsumerAct(c));
        }
      }
      int32_t w = imgSlotMaskAlloc(masks);
      ASSERT_GE(w, 0) << "cycle " << cycle;
      for (uintptr_t* c : cs) ASSERT_NE(buffer(w), c[entry]) << "a consumer's buffer was reused";
      uint32_t m = imgSlotExchange(entry, buffer(w));
      // Only the exchange tells which consumers took the old buffer, so the mask of slot p can be
      // written no earlier than this.
      imgSlotMaskSet(masks, p, m);
      p = w;
    }
    EXPECT_EQ(0, overruns);
    imgSlotMaskDestroy(masks);
    imgExit();
  }
}

TEST_F(Img, AConsumerThatNeverActsHoldsNoSlot) {
  ASSERT_EQ(0, imgInit(4, 2));
  uintptr_t* idle = imgConsumerAlloc("idle");
  uintptr_t* busy = imgConsumerAlloc("busy");
  int32_t entry = imgAllocImage();
  uint32_t* masks = imgSlotMaskCreate(4);
  int32_t p = imgSlotMaskAlloc(masks);
  imgSlotExchange(entry, 1);
  ASSERT_EQ(0, imgConsumerAct(busy));
  int32_t w = imgSlotMaskAlloc(masks);
  uint32_t m = imgSlotExchange(entry, 2);
  imgSlotMaskSet(masks, p, m);
  uint32_t idleBit = 0;
  // The bit numbers are not handed out, so the idle consumer's bit is found as the lowest one
  // missing from m; this works whichever of the two bits it was given.
  for (uint32_t bit = 1; bit; bit <<= 1) {
    if (m & bit) continue;
    idleBit = bit;
    break;
  }
  ASSERT_NE(0u, m) << "the acting consumer took the old buffer";
  // The masks of the slots start at word 2 of the array.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(0u, masks[2 + i] & idleBit) << i;
  EXPECT_EQ(uint32_t{IMG_SLOT_OWNED}, masks[2 + w]);
  imgConsumerFree(idle);
  imgSlotMaskDestroy(masks);
}

TEST_F(Img, NoFreeSlotCallsTheNotifyCallbackAndAnswersMinusOne) {
  static int calls = 0;
  imgSetNotifyCallback([] { ++calls; });
  // Slot masks work without the image table; this test does not call imgInit.
  uint32_t* masks = imgSlotMaskCreate(1);
  EXPECT_EQ(0, imgSlotMaskAlloc(masks));
  EXPECT_EQ(-1, imgSlotMaskAlloc(masks));
  EXPECT_EQ(1, calls);
  imgSlotMaskDestroy(masks);
  EXPECT_EQ(nullptr, imgSlotMaskCreate(0));
}

TEST_F(Img, BitDataPointsAreNormalised) {
  struct Case {
    // For type 17 whole bytes move from the bit number into the offset: offset 2, bit 31 gives 2 +
    // 3 = 5 and bit 7. Type 1 stays as it is.
    uint32_t type, offset, bit, wantOffset, wantBit;
  } cases[] = {{17, 4, 13, 5, 5}, {17, 4, 7, 4, 7}, {17, 0, 8, 1, 0}, {17, 2, 31, 5, 7}, {1, 4, 13, 4, 13}};
  for (const Case& c : cases) {
    ImgDescriptor d{1, c.offset, c.type, c.bit, 1, 1, 0};
    imgDescNormalise(&d);
    EXPECT_EQ(c.wantOffset, d.offset) << c.type << "/" << c.bit;
    EXPECT_EQ(c.wantBit, d.bit) << c.type << "/" << c.bit;
  }
}

TEST_F(Img, ImageNamesDropUpperCaseLettersOfTheSecondPartFirst) {
  struct Case {
    const char *a, *b;
    int32_t size;
    const char* want;
  } cases[] = {{"Dev", "ModuleInput", 12, "Devdulenput"},
               {"Dev", "In", 12, "DevIn"},
               {"LongFirstPart", "X", 6, "LongF"},
               {"A", "BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 100, "ABCDEFGHIJKLMNOPQRSTUVabcdefghij"}};
  for (const Case& c : cases) {
    char out[64] = "junk";
    int32_t n = iodevBuildImageName(c.a, c.b, out, c.size);
    EXPECT_STREQ(c.want, out) << c.a << "+" << c.b;
    EXPECT_EQ(static_cast<int32_t>(std::strlen(c.want)), n);
  }
  char out[4] = "abc";
  EXPECT_EQ(0, iodevBuildImageName("x", "y", out, 0));
  EXPECT_STREQ("abc", out);
}

TEST_F(Img, BufferSetsAreZeroedAndAligned) {
  ImgBufSet* one = imgBufSetCreate("big", 300, 1);
  ASSERT_NE(nullptr, one);
  void** slots = imgBufSetGetSlots(one);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(slots[0]) % 256);
  ImgBufSet* three = imgBufSetCreate("small", 100, 3);
  void** s3 = imgBufSetGetSlots(three);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s3[i]) % 64);
    // The slot array has two halves of count entries each; the second holds the mapped addresses.
    EXPECT_EQ(s3[i], s3[3 + i]) << "mapped address";
    for (int b = 0; b < 100; ++b) EXPECT_EQ(0, static_cast<unsigned char*>(s3[i])[b]);
  }
  // 100 bytes are rounded up to the next multiple of 64.
  EXPECT_EQ(128, static_cast<unsigned char*>(s3[1]) - static_cast<unsigned char*>(s3[0]));
  EXPECT_EQ(nullptr, imgBufSetCreate("none", 0, 2));
  EXPECT_EQ(nullptr, imgBufSetCreate("none", 8, 0));
  EXPECT_EQ(nullptr, imgBufSetGetSlots(nullptr));
  imgBufSetDestroy(one);
  imgBufSetDestroy(three);
}

TEST_F(Img, SetBitWritesIntoTheCurrentBuffer) {
  ASSERT_EQ(0, imgInit(4, 1));
  alignas(4) uint32_t words[4] = {};
  int32_t entry = imgAllocImage();
  imgSlotExchange(entry, reinterpret_cast<uintptr_t>(words));
  // Bit 37 lies beyond the 32-bit word at offset 4: 37 = 32 + 5, so bit 5 of the following word,
  // words[2], is set.
  imgSetBit(entry, 4, 37, 1);
  EXPECT_EQ(1u << 5, words[2]);
  imgSetBit(entry, 4, 37, 0);
  EXPECT_EQ(0u, words[2]);
}

RtkStatus g_code;
RtkStatus captureRaise(RtkIdent, uint32_t, uint32_t code, const char*) {
  g_code = static_cast<RtkStatus>(code);
  return 0;
}

TEST_F(Img, TheSchedulerMakesTheTableAndReportsOverruns) {
  imgAttachScheduler();
  // Takes the place of the exception call, so that the overrun's code lands in g_code.
  siosSetExcRaise(captureRaise);
  ASSERT_EQ(0, siosInit());
  EXPECT_EQ(12u, imgGetConsumerCapacity());
  uint32_t* masks = imgSlotMaskCreate(1);
  imgSlotMaskAlloc(masks);
  EXPECT_EQ(-1, imgSlotMaskAlloc(masks));
  EXPECT_EQ(SIOS_EXC_IMAGE_OVERRUN, g_code);
  siosSetExcRaise(nullptr);
  imgSlotMaskDestroy(masks);
}

TEST_F(Img, CycleTimesBecomeWholeTicksOfAtLeastOne) {
  imgAttachScheduler();
  ASSERT_EQ(0, siosInit());
  // Before the scheduler starts there is no tick to divide by.
  EXPECT_EQ(1u, imgCycleToTicks(5000, "dev"));
}

}  // namespace
