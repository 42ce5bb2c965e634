// Loading the blocks of a memory type from its device at start.
#include "nvblock_fixture.h"

namespace {

using Bytes = fakenv::Bytes;

struct Seen {
  void* data;
  uint32_t size;
};

Seen seen(const char* name) {
  // Starts from a non-null pointer, so a null result proves that NvGet stored it.
  Seen s{reinterpret_cast<void*>(1), 0};
  EXPECT_EQ(0, NvGet(name, &s.data, nullptr, &s.size)) << name;
  return s;
}

bool isScopeB(const char* name) { return strcmp(name, "b.pv") == 0; }

class NvLoadTest : public NvBlockTest {
 protected:
  // One object for each way a name is treated, put in the order the listing must return them.
  void fill() {
    device("REMMEM").put("a.vl", Bytes(32, 0x2B));
    device("REMMEM").put("b.pv", Bytes{9, 8, 7});
    device("REMMEM").put("c", Bytes{1, 2, 3, 4, 5});
  }
};

// The plain object gets a copy of its bytes. The .pv object keeps its size of 3 but gets no data,
// and the .vl object reports size 0 although the device holds 32 bytes. Blocks are walked in
// listing order, and no handle stays open.
TEST_F(NvLoadTest, ModulePvAndOtherObjectsGiveTheirRecords) {
  fill();
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_REMMEM));
  Seen c = seen("c");
  ASSERT_NE(nullptr, c.data);
  EXPECT_EQ(Bytes({1, 2, 3, 4, 5}), Bytes(static_cast<uint8_t*>(c.data), static_cast<uint8_t*>(c.data) + 5));
  Seen b = seen("b.pv");
  EXPECT_EQ(nullptr, b.data);
  EXPECT_EQ(3u, b.size);
  Seen a = seen("a.vl");
  EXPECT_EQ(nullptr, a.data);
  EXPECT_EQ(0u, a.size);
  std::vector<std::string> order;
  for (NvBlock* blk = NvGetFirst(); blk; blk = NvGetNext(blk)) {
    char name[NV_NAME_SIZE];
    NvGetName(blk, name, sizeof name);
    order.push_back(name);
    EXPECT_EQ(uint32_t{NV_MEM_REMMEM}, NvGetMemoryType(blk));
  }
  EXPECT_EQ((std::vector<std::string>{"a.vl", "b.pv", "c"}), order);
  EXPECT_EQ(0, device("REMMEM").openHandles);
  EXPECT_EQ(1, NvMemTypeIsValid(NV_MEM_REMMEM));
}

// The same .pv object that has no data without the hook gets its three bytes once the hook accepts
// its name.
TEST_F(NvLoadTest, APvObjectOfAScopeNameGetsItsBytes) {
  NvBlockHooks hooks{};
  hooks.isScopeName = isScopeB;
  NvSetBlockHooks(&hooks);
  fill();
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_REMMEM));
  Seen b = seen("b.pv");
  ASSERT_NE(nullptr, b.data);
  EXPECT_EQ(Bytes({9, 8, 7}), Bytes(static_cast<uint8_t*>(b.data), static_cast<uint8_t*>(b.data) + 3));
}

TEST_F(NvLoadTest, LoadedBlocksWriteBackToTheirObjects) {
  fill();
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_REMMEM));
  Seen c = seen("c");
  static_cast<uint8_t*>(c.data)[0] = 42;
  // The loaded block must remember its device and object: changing the first byte from 1 to 42 has
  // to reach "c" there.
  ASSERT_EQ(0, NvFlushSync(c.data));
  EXPECT_EQ(Bytes({42, 2, 3, 4, 5}), object("REMMEM", "c"));
}

TEST_F(NvLoadTest, DeviceStatesAreLoggedWithTheMemoryTypeName) {
  struct Case {
    uint32_t state;
    uint32_t entry;
  };
  // Loading returns 0 in each of these states; only the log entry and the validity flag tell. The
  // state is asked for again at every load, so going back to 0 makes the type valid.
  for (Case k : {Case{2, NV_E_STATE_2}, Case{3, NV_E_STATE_3}, Case{4, NV_E_STATE_4}}) {
    SCOPED_TRACE(k.state);
    device("USERRAM").state = k.state;
    ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERRAM));
    EXPECT_TRUE(logged(k.entry, "USERRAM"));
    EXPECT_EQ(0, NvMemTypeIsValid(NV_MEM_USERRAM));
  }
  device("USERRAM").state = 0;
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERRAM));
  EXPECT_EQ(1, NvMemTypeIsValid(NV_MEM_USERRAM));
}

// A name of 40 characters cannot become a block. The log carries it in full, no block appears
// under its first 36 characters, and the object stays on the device.
TEST_F(NvLoadTest, AnObjectWithAnUnusableNameIsSkippedAndTheRestLoads) {
  const std::string longName(40, 'L');
  device("REMMEM").put(longName, Bytes{1});
  device("REMMEM").put("ok", Bytes{2});
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_REMMEM));
  EXPECT_TRUE(logged(NV_E_CREATE, longName));
  EXPECT_EQ(NV_E_UNKNOWN_NAME, NvGet(longName.substr(0, 36).c_str(), nullptr, nullptr, nullptr));
  EXPECT_NE(nullptr, seen("ok").data);
  EXPECT_TRUE(hasObject("REMMEM", longName));
}

TEST_F(NvLoadTest, AFailingListingIsTheResultAndKeepsWhatWasLoaded) {
  device("REMMEM").listFailure = 26062;
  EXPECT_EQ(26062, NvLoadMemory(NV_MEM_REMMEM));
  // The fixture creates no device for this memory type, so the device manager's own error comes
  // back.
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, NvLoadMemory(NV_MEM_TRSFMEM));
  EXPECT_EQ(0, device("REMMEM").openHandles);
}

TEST_F(NvLoadTest, ClearMemoryTellsTheDeviceLoadingEnded) {
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_PERMMEM));
  EXPECT_EQ(0, NvClearMemory(NV_MEM_PERMMEM));
  EXPECT_EQ(1, device("PERMMEM").endOfLoading);
  NvCloseAllDevices();
  EXPECT_EQ(1, device("PERMMEM").closeRequests);
  // REMMEM was never loaded in this test, so it gets no close request.
  EXPECT_EQ(0, device("REMMEM").closeRequests);
}

}  // namespace
