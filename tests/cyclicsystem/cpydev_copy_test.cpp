// The copy loops: what each kind of data point moves between the image
// snapshot, the PVs and the output locations.
#include <cstring>
#include <vector>

#include "cpydev_fixture.h"
#include "kernel/base/kmalloc.h"
#include "kernel/base/koring.h"

using namespace cpydevtest;

namespace {

// Index into the snapshot words. An unbuffered input names it in the first field of its connect
// record.
constexpr uint32_t kChannel = 3;

// One row holds both what the point is opened with and what it is connected with. For outputs,
// before and after are longer than the data moved, so a copy that runs too far changes a spare
// byte and fails the comparison.
struct Case {
  const char* what;
  const char* type;
  uint32_t vl, vn;
  bool input;
  uint32_t ioType, bit, flags, offset;  // offset: into the image (inputs only)
  std::vector<uint8_t> pv;              // outputs: the PV; inputs: expected PV
  std::vector<uint8_t> before, after;   // outputs: the destination
};

// Image byte n holds 0x20 + n, so the byte at 5 is 0x25 and the word at 6 is 0x26, 0x27. Bytes 2
// and 3 are set apart for the bit rows. Output bits count on through the following bytes: bit 9 is
// bit 1 of byte 1, hence 0x02. Clearing bit 5 of 0xFF gives 0xDF.
const std::vector<Case> kCases = {
    {"bit set", "BOOL", 1, 1, true, 17, 3, 0, 2, {1}, {}, {}},
    {"bit clear", "BOOL", 1, 1, true, 17, 3, 0, 3, {0}, {}, {}},
    {"inverted bit of a clear bit", "BOOL", 1, 1, true, 17, 3, CPYDEV_FLAG_INVERT, 3, {1}, {}, {}},
    {"inverted bit of a set bit", "BOOL", 1, 1, true, 17, 3, CPYDEV_FLAG_INVERT, 2, {0}, {}, {}},
    {"BOOL read as a byte", "BOOL", 1, 1, true, 1, 0, 0, 5, {0x25}, {}, {}},
    {"byte", "USINT", 1, 1, true, 5, 0, 0, 5, {0x25}, {}, {}},
    {"word", "INT", 2, 1, true, 3, 0, 0, 6, {0x26, 0x27}, {}, {}},
    {"double word", "DINT", 4, 1, true, 4, 0, 0, 8, {0x28, 0x29, 0x2A, 0x2B}, {}, {}},
    {"block", "INT", 2, 3, true, 3, 0, 0, 10, {0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F}, {}, {}},
    {"consistent block", "UINT", 2, 2, true, 18, 0, CPYDEV_FLAG_CONSISTENT, 12, {0x2C, 0x2D, 0x2E, 0x2F}, {}, {}},
    {"out: bit set", "BOOL", 1, 1, false, 17, 5, 0, 0, {1}, {0x00, 0x00}, {0x20, 0x00}},
    {"out: bit clear", "BOOL", 1, 1, false, 17, 5, 0, 0, {0}, {0xFF, 0xFF}, {0xDF, 0xFF}},
    {"out: any non-zero PV sets", "BOOL", 1, 1, false, 17, 9, 0, 0, {7}, {0x00, 0x00}, {0x00, 0x02}},
    {"out: inverted bit", "BOOL", 1, 1, false, 17, 0, CPYDEV_FLAG_INVERT, 0, {0}, {0x00, 0x00}, {0x01, 0x00}},
    {"out: byte", "SINT", 1, 1, false, 2, 0, 0, 0, {0x81}, {0, 0}, {0x81, 0}},
    {"out: word", "WORD", 2, 1, false, 18, 0, 0, 0, {0x34, 0x12}, {0, 0, 0}, {0x34, 0x12, 0}},
    {"out: double word", "REAL", 4, 1, false, 8, 0, 0, 0, {1, 2, 3, 4}, {0, 0, 0, 0, 9}, {1, 2, 3, 4, 9}},
    {"out: block", "USINT", 1, 3, false, 5, 0, 0, 0, {7, 8, 9}, {0, 0, 0, 0}, {7, 8, 9, 0}},
    {"out: consistent block", "INT", 2, 2, false, 3, 0, CPYDEV_FLAG_CONSISTENT, 0, {1, 2, 3, 4}, {0, 0, 0, 0, 5},
     {1, 2, 3, 4, 5}},
};

}  // namespace

// The points of all rows are open on one device together, so a single input call and a single
// output call have to serve the whole table.
TEST_F(CpydevTest, EveryKindMovesExactlyItsData) {
  uint8_t image[32];
  for (uint32_t i = 0; i < sizeof image; ++i) image[i] = static_cast<uint8_t>(0x20 + i);
  image[2] = 0x08;  // bit 3 set
  image[3] = 0xF7;  // bit 3 clear
  // The snapshot word is the image's address as a number; an input reads at that address plus its
  // own offset.
  snapshotWords[0][kChannel] = reinterpret_cast<uintptr_t>(image);

  // Sized in full up front. The points keep raw addresses of the inner buffers, so each buffer is
  // filled before its address is taken and must not be reallocated until the copies are done.
  std::vector<std::vector<uint8_t>> pvs(kCases.size()), places(kCases.size());
  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    // No row expects 0xEE, so a byte that the input copy leaves out shows up in the comparison.
    pvs[i] = c.input ? std::vector<uint8_t>(c.pv.size(), 0xEE) : c.pv;
    places[i] = c.before;
    // An input writes its PV and is opened with cw; an output reads its PV and is opened with cr.
    std::string text = std::string("/VT=") + c.type + " /VL=" + std::to_string(c.vl) + " /VN=" + std::to_string(c.vn) +
                       " /AT=" + (c.input ? "cw" : "cr") + " /PA=" + addr(pvs[i].data());
    DmHandle point = 0;
    ASSERT_EQ(0, openPoint(text, &point)) << c.what;
    // Inputs give a channel and an offset into its image; outputs give 0 and the absolute address
    // of the destination. The element count is repeated from the text because a differing one is
    // refused with CPYDEV_E_MISMATCH.
    CpydevConnectRecord record{c.input ? kChannel : 0, c.input ? c.offset : word(places[i].data()), c.ioType, c.bit,
                               c.vn, c.flags, 0};
    ASSERT_EQ(0, connect(point, record)) << c.what;
    ASSERT_EQ(0, activate(point)) << c.what;
  }

  EXPECT_EQ(0, tc1.call(CPYDEV_FN_SNAPSHOT));
  EXPECT_EQ(1, snapshots);
  EXPECT_EQ(0, tc1.call(CPYDEV_FN_INPUT));
  EXPECT_EQ(0, tc1.call(CPYDEV_FN_OUTPUT));

  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    if (c.input) {
      EXPECT_EQ(c.pv, pvs[i]) << c.what;
    } else {
      EXPECT_EQ(c.after, places[i]) << c.what;
    }
  }
}

TEST_F(CpydevTest, InactivePointsAreNotCopied) {
  uint8_t image[4] = {0x11, 0x22, 0x33, 0x44};
  snapshotWords[0][kChannel] = reinterpret_cast<uintptr_t>(image);
  uint8_t pv = 0;
  DmHandle point = 0;
  ASSERT_EQ(0, openPoint("/VT=USINT /VL=1 /AT=cw /PA=" + addr(&pv), &point));
  // Channel 3 with offset 1 selects image[1], which is 0x22.
  ASSERT_EQ(0, connect(point, {kChannel, 1, 5, 0, 1, 0, 0}));
  // The point is connected but not yet active, so this call must leave pv at 0.
  tc1.call(CPYDEV_FN_INPUT);
  EXPECT_EQ(0, pv);
  ASSERT_EQ(0, activate(point));
  tc1.call(CPYDEV_FN_INPUT);
  EXPECT_EQ(0x22, pv);
  ASSERT_EQ(0, DmDeviceIoControl(point, CPYDEV_IOCTL_DEACTIVATE, nullptr, 0, nullptr, 0, nullptr));
  // Cleared so that a copy made after the deactivation would bring back 0x22 and be noticed.
  pv = 0;
  tc1.call(CPYDEV_FN_INPUT);
  EXPECT_EQ(0, pv);
}

TEST_F(CpydevTest, BufferedPointsGoThroughALatestValueRing) {
  koring* ring = koringCreatePool(4, 4);
  ASSERT_NE(nullptr, ring);
  uint32_t produced = 0, consumed = 0;
  DmHandle out = 0, in = 0;
  ASSERT_EQ(0, openPoint("/VT=UDINT /VL=4 /AT=cr /PA=" + addr(&produced), &out));
  ASSERT_EQ(0, openPoint("/VT=UDINT /VL=4 /AT=cw /PA=" + addr(&consumed), &in));
  // With the buffered flag the first field is the address of the ring instead of a channel. Both
  // points name the same ring, which links the output to the input.
  ASSERT_EQ(0, connect(out, {word(ring), 0, 7, 0, 1, CPYDEV_FLAG_BUFFERED, 0}));
  ASSERT_EQ(0, connect(in, {word(ring), 0, 7, 0, 1, CPYDEV_FLAG_BUFFERED, 0}));
  ASSERT_EQ(0, activate(out));
  ASSERT_EQ(0, activate(in));
  // More outputs than the ring has slots: the reader still sees the newest.
  for (uint32_t value = 1; value <= 6; ++value) {
    produced = value * 1000;
    tc1.call(CPYDEV_FN_OUTPUT);
  }
  // A single input call has to skip 1000 to 5000 and deliver 6000.
  tc1.call(CPYDEV_FN_INPUT);
  EXPECT_EQ(6000u, consumed);
  // Both points refer to the ring, so they are closed before it is freed.
  DmDeviceClose(out);
  DmDeviceClose(in);
  kofree(ring);
}

TEST_F(CpydevTest, BufferedBitPointReadsItsBitOfTheNewestEntry) {
  koring* ring = koringCreatePool(2, 4);
  ASSERT_NE(nullptr, ring);
  uint8_t entry[2] = {0x00, 0x10};  // bit 4 of byte 1
  koringPutCopy(entry, ring, sizeof entry);
  // Neither 0 nor 1, so both results must really have been written.
  uint8_t pv = 9, inverted = 9;
  DmHandle plain = 0, inv = 0;
  ASSERT_EQ(0, openPoint("/VT=BOOL /VL=1 /AT=cw /PA=" + addr(&pv), &plain));
  ASSERT_EQ(0, openPoint("/VT=BOOL /VL=1 /AT=cw /PA=" + addr(&inverted), &inv));
  // In a buffered input the second field is the byte offset inside the entry: byte 1 is 0x10,
  // whose bit 4 is set, so the plain point reads 1 and the inverted one 0.
  ASSERT_EQ(0, connect(plain, {word(ring), 1, 17, 4, 1, CPYDEV_FLAG_BUFFERED, 0}));
  ASSERT_EQ(0, connect(inv, {word(ring), 1, 17, 4, 1, CPYDEV_FLAG_BUFFERED | CPYDEV_FLAG_INVERT, 0}));
  ASSERT_EQ(0, activate(plain));
  ASSERT_EQ(0, activate(inv));
  tc1.call(CPYDEV_FN_INPUT);
  EXPECT_EQ(1, pv);
  EXPECT_EQ(0, inverted);
  DmDeviceClose(plain);
  DmDeviceClose(inv);
  kofree(ring);
}

TEST_F(CpydevTest, CrossClassTargetFeedsThePvOfTheOtherClass) {
  Cycle tc2 = makeDevice("TC#2");
  EXPECT_EQ(0, tc2.call(CPYDEV_FN_HAS_WORK));
  uint16_t source[2] = {0, 0};
  uint16_t target[2] = {0, 0};
  DmHandle point = 0;
  ASSERT_EQ(0, openPoint("/VT=INT /VL=2 /VN=2 /AT=cr /PA=" + addr(source), &point));
  static const char kTarget[] = "TC#2";
  // The second field is where the data ends up, and the last is the address of the name of the
  // class that delivers it there.
  ASSERT_EQ(0, connect(point, {0, word(target), 3, 0, 2, 0, word(kTarget)}));
  // The device of the other class now holds the ring consumer.
  EXPECT_EQ(1, tc2.call(CPYDEV_FN_HAS_WORK));
  ASSERT_EQ(0, activate(point));
  for (uint16_t cycle = 1; cycle <= 4; ++cycle) {
    source[0] = cycle;
    source[1] = static_cast<uint16_t>(cycle * 100);
    tc1.call(CPYDEV_FN_OUTPUT);
  }
  EXPECT_EQ(0, target[0]);  // nothing until the other class's output phase
  // One output phase is enough to reach the newest of the four values: 4, and 4 * 100 = 400.
  tc2.call(CPYDEV_FN_OUTPUT);
  EXPECT_EQ(4, target[0]);
  EXPECT_EQ(400, target[1]);
  // Closing the producer takes its consumer off the other device.
  EXPECT_EQ(0, DmDeviceClose(point));
  EXPECT_EQ(0, tc2.call(CPYDEV_FN_HAS_WORK));
}

TEST_F(CpydevTest, FunctionListsRunAroundTheCopiesInOrder) {
  // Static because the member functions of a local struct cannot use the automatic variables
  // around them; cleared below because it would otherwise keep its content when the test is
  // repeated.
  static std::vector<std::string> calls;
  calls.clear();
  struct Hooks {
    static void in(uintptr_t arg, uintptr_t* consumer) {
      // A question mark is added if the hook gets a pointer other than the first row of snapshot
      // words, so a wrong argument fails the comparison of the call list.
      calls.push_back("in" + std::to_string(arg) + (consumer == snapshotWords[0] ? "" : "?"));
    }
    static void out(uintptr_t arg) { calls.push_back("out" + std::to_string(arg)); }
  };
  DmHandle master = masters[0];
  // Returns the key that the driver hands out for the new entry; the matching remove code needs it
  // later.
  auto add = [&](uint32_t code, uintptr_t fn, uintptr_t arg) {
    CpydevFunction pair{fn, arg};
    uintptr_t key = 0;
    EXPECT_EQ(0, DmDeviceIoControl(master, code, &pair, sizeof pair, &key, sizeof key, nullptr));
    return key;
  };
  auto in = reinterpret_cast<uintptr_t>(&Hooks::in);
  auto out = reinterpret_cast<uintptr_t>(&Hooks::out);
  EXPECT_EQ(0, tc1.call(CPYDEV_FN_HAS_WORK));
  // Added ahead of the before-input hook on purpose of the check: "in1" must still come first, so
  // the list decides the phase. Within one list the order of adding counts, as "out3" and "out4"
  // show.
  add(CPYDEV_IOCTL_ADD_AFTER_INPUT, in, 2);
  uintptr_t before = add(CPYDEV_IOCTL_ADD_BEFORE_INPUT, in, 1);
  add(CPYDEV_IOCTL_ADD_AFTER_OUTPUT, out, 3);
  add(CPYDEV_IOCTL_ADD_AFTER_OUTPUT, out, 4);
  // No data point is open here, so the functions alone count as work.
  EXPECT_EQ(1, tc1.call(CPYDEV_FN_HAS_WORK));
  tc1.call(CPYDEV_FN_INPUT);
  tc1.call(CPYDEV_FN_OUTPUT);
  EXPECT_EQ((std::vector<std::string>{"in1", "in2", "out3", "out4"}), calls);

  // A key is removed only from its own list.
  EXPECT_EQ(CPYDEV_E_CONTEXT,
            DmDeviceIoControl(master, CPYDEV_IOCTL_REMOVE_AFTER_OUTPUT, &before, sizeof before, nullptr, 0, nullptr));
  // Works only because the refused removal above left the entry in place.
  EXPECT_EQ(0, DmDeviceIoControl(master, CPYDEV_IOCTL_REMOVE_BEFORE_INPUT, &before, sizeof before, nullptr, 0, nullptr));
  calls.clear();
  tc1.call(CPYDEV_FN_INPUT);
  EXPECT_EQ((std::vector<std::string>{"in2"}), calls);
  // Key 0 is refused even though this list still holds an entry.
  uintptr_t none = 0;
  EXPECT_EQ(CPYDEV_E_CONTEXT,
            DmDeviceIoControl(master, CPYDEV_IOCTL_REMOVE_AFTER_INPUT, &none, sizeof none, nullptr, 0, nullptr));
}
