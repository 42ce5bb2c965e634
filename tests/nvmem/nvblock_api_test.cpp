// Allocating, finding, resizing, listing, clearing and removing NV blocks.
#include "nvblock_fixture.h"

namespace {

using Bytes = fakenv::Bytes;

TEST_F(NvBlockTest, AllocCreatesTheObjectOnTheDeviceOfItsMemoryType) {
  auto* data = static_cast<uint8_t*>(alloc("rem.dat", NV_MEM_REMMEM, 16));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(Bytes(16, 0), Bytes(data, data + 16));
  // The object has its full size on the device right after the allocation, without a flush.
  EXPECT_EQ(16u, object("REMMEM", "rem.dat").size());
  EXPECT_FALSE(hasObject("REGMEM", "rem.dat"));

  void* found = nullptr;
  uint32_t type = 0, size = 0;
  ASSERT_EQ(0, NvGet("rem.dat", &found, &type, &size));
  EXPECT_EQ(data, found);
  EXPECT_EQ(uint32_t{NV_MEM_REMMEM}, type);
  EXPECT_EQ(16u, size);
  EXPECT_EQ(NV_E_UNKNOWN_NAME, NvGet("REM.DAT", nullptr, nullptr, nullptr));
}

TEST_F(NvBlockTest, AllocOpenOfAMissingBlockAnswers27054WithNoData) {
  // Starting from a non-null pointer shows that the failing call itself sets it to null.
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(NV_E_NO_BLOCK, NvAlloc("missing", NV_MEM_REMMEM, 8, NV_OPEN, &data));
  EXPECT_EQ(nullptr, data);
}

TEST_F(NvBlockTest, AllocOnAMemoryTypeWithoutDeviceAnswers27055AndLogsTheType) {
  void* data = nullptr;
  EXPECT_EQ(NV_E_CREATE, NvAlloc("t", NV_MEM_TRSFMEM, 8, NV_CREATE, &data));
  EXPECT_EQ(nullptr, data);
  EXPECT_TRUE(logged(NV_E_CREATE, "TRSFMEM"));
}

TEST_F(NvBlockTest, AllocOpenOfABlockWithBytesGivesTheSameCopy) {
  void* data = alloc("keep", NV_MEM_REGMEM, 4);
  void* again = nullptr;
  // Opening again gives the address handed out before, so both users work on one RAM copy and see
  // each other's changes.
  ASSERT_EQ(0, NvAlloc("keep", NV_MEM_REGMEM, 4, NV_OPEN, &again));
  EXPECT_EQ(data, again);
}

TEST_F(NvBlockTest, NamesThatCannotBeStoredAndFoundAgainAreRefused) {
  const std::string n40(40, 'x');
  // One character more than the longest name that the next test stores, so the two tests together
  // fix the limit at 36.
  const std::string n37(37, 'y');
  for (const std::string& name : {n40, n37, std::string("with space"), std::string("tab\there"),
                                  std::string("quo\"te"), std::string("a/b"), std::string("")}) {
    SCOPED_TRACE(name);
    void* data = nullptr;
    EXPECT_EQ(NV_E_CREATE, NvAlloc(name.c_str(), NV_MEM_REMMEM, 8, NV_CREATE, &data));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(NV_E_UNKNOWN_NAME, NvGet(name.c_str(), nullptr, nullptr, nullptr));
  }
  // A name that is too long must be refused, not cut: otherwise the 40 characters would now be
  // found under their first 36.
  EXPECT_EQ(NV_E_UNKNOWN_NAME, NvGet(n40.substr(0, 36).c_str(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(device("REMMEM").objects.empty());
  EXPECT_EQ(NV_E_LIST_END, NvList(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(NvBlockTest, ANameOf36CharactersIsStoredAndFoundWhole) {
  const std::string name(36, 'z');
  void* data = alloc(name.c_str(), NV_MEM_REMMEM, 8);
  ASSERT_NE(nullptr, data);
  void* found = nullptr;
  EXPECT_EQ(0, NvGet(name.c_str(), &found, nullptr, nullptr));
  EXPECT_EQ(data, found);
  EXPECT_TRUE(hasObject("REMMEM", name));
  char listed[NV_NAME_SIZE];
  ASSERT_EQ(0, NvList(nullptr, listed, nullptr, nullptr, nullptr));
  EXPECT_EQ(name, listed);
}

TEST_F(NvBlockTest, OpenForWriteGrowsAndShrinksKeepingTheBytes) {
  auto* data = static_cast<uint8_t*>(alloc("grow", NV_MEM_REMMEM, 4));
  memcpy(data, "\x01\x02\x03\x04", 4);
  void* grown = nullptr;
  // Growing from 4 to 64 bytes keeps the first four and fills the other 60 with zeros. The object
  // on the device grows within the same call.
  ASSERT_EQ(0, NvOpenForWrite("grow", NV_MEM_REMMEM, 64, &grown));
  ASSERT_NE(nullptr, grown);
  Bytes expected(64, 0);
  memcpy(expected.data(), "\x01\x02\x03\x04", 4);
  EXPECT_EQ(expected, Bytes(static_cast<uint8_t*>(grown), static_cast<uint8_t*>(grown) + 64));
  EXPECT_EQ(64u, object("REMMEM", "grow").size());
  uint32_t size = 0;
  EXPECT_EQ(0, NvGet("grow", nullptr, nullptr, &size));
  EXPECT_EQ(64u, size);

  void* shrunk = nullptr;
  ASSERT_EQ(0, NvOpenForWrite("grow", NV_MEM_REMMEM, 2, &shrunk));
  EXPECT_EQ(0, memcmp(shrunk, "\x01\x02", 2));
  EXPECT_EQ(2u, object("REMMEM", "grow").size());
  // The call above has already cut the object to 2 bytes, but its contents are compared only after
  // the flush has brought the RAM copy to the device.
  ASSERT_EQ(0, NvFlushSync(shrunk));
  EXPECT_EQ(Bytes({1, 2}), object("REMMEM", "grow"));
}

TEST_F(NvBlockTest, OpenForWriteRefusesMissingBlocksAndBlocksWithoutCopy) {
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(NV_E_NO_BLOCK, NvOpenForWrite("none", NV_MEM_REMMEM, 8, &data));
  EXPECT_EQ(nullptr, data);
  // NV_LOAD gives a block without a RAM copy. Resizing it is refused, and its object must keep 8
  // bytes instead of taking the 16 asked for.
  ASSERT_NE(nullptr, NvCreate("bare", NV_MEM_REMMEM, 8, NV_LOAD));
  EXPECT_EQ(NV_E_DEVICE_HANDLE, NvOpenForWrite("bare", NV_MEM_REMMEM, 16, &data));
  EXPECT_EQ(8u, object("REMMEM", "bare").size());
}

TEST_F(NvBlockTest, ListWalksTheBlocksInCreationOrder) {
  // Three different memory types show that the order is that of creation over all devices, not one
  // device after the other.
  void* a = alloc("a", NV_MEM_REMMEM, 1);
  void* b = alloc("b", NV_MEM_REGMEM, 2);
  void* c = alloc("c", NV_MEM_PERMMEM, 3);
  std::vector<std::tuple<std::string, void*, uint32_t, uint32_t>> seen;
  // Null starts the walk; after that, the data pointer of each block found is the position from
  // which the next call goes on.
  void* previous = nullptr;
  for (;;) {
    char name[NV_NAME_SIZE];
    void* data = nullptr;
    uint32_t type = 0, size = 0;
    uint16_t status = NvList(previous, name, &data, &type, &size);
    if (status == NV_E_LIST_END) break;
    ASSERT_EQ(0, status);
    seen.emplace_back(name, data, type, size);
    previous = data;
  }
  using T = std::tuple<std::string, void*, uint32_t, uint32_t>;
  EXPECT_EQ((std::vector<T>{T{"a", a, 242u, 1u}, T{"b", b, 243u, 2u}, T{"c", c, 240u, 3u}}), seen);
  // The address of a local variable belongs to no block, so the walk cannot continue from it and
  // must say so instead of ending normally.
  int unknown;
  EXPECT_EQ(NV_E_UNKNOWN_DATA, NvList(&unknown, nullptr, nullptr, nullptr, nullptr));

  // The walk over the block objects themselves holds the lock from the first step to the last,
  // unlike the NvList calls above.
  NvLock();
  std::vector<std::string> walked;
  for (NvBlock* blk = NvGetFirst(); blk; blk = NvGetNext(blk)) {
    char name[4];
    NvGetName(blk, name, sizeof name);
    walked.push_back(name);
  }
  NvUnlock();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), walked);
}

TEST_F(NvBlockTest, ClearMemTypeEmptiesOnlyThatDeviceAndKeepsTheCopies) {
  auto* rem = static_cast<uint8_t*>(alloc("r", NV_MEM_REMMEM, 4));
  alloc("g", NV_MEM_REGMEM, 4);
  // This change exists only in the RAM copy, so finding it after the clearing proves that the copy
  // was neither dropped nor loaded again.
  rem[0] = 7;
  EXPECT_TRUE(NvClearMemType(NV_MEM_REMMEM));
  EXPECT_TRUE(device("REMMEM").objects.empty());
  EXPECT_TRUE(hasObject("REGMEM", "g"));
  void* data = nullptr;
  ASSERT_EQ(0, NvGet("r", &data, nullptr, nullptr));
  EXPECT_EQ(rem, data);
  EXPECT_EQ(7, rem[0]);
  EXPECT_FALSE(NvClearMemType(NV_MEM_TRSFMEM));
}

// The uses count as follows: the allocation makes 1 and NvGet 2, NvFree drops to 1 and reports the
// block in use, the next NvGet makes 2 again, NvRelease drops to 1, and the last NvFree reaches 0
// and deletes the object. An NvGet without any output pointers still takes a use.
TEST_F(NvBlockTest, FreeDropsOneUseAtATimeAndDeletesTheObjectAtTheLast) {
  void* data = alloc("two", NV_MEM_REMMEM, 4);
  ASSERT_EQ(0, NvGet("two", nullptr, nullptr, nullptr));
  EXPECT_EQ(NV_E_IN_USE, NvFree(data));
  EXPECT_TRUE(hasObject("REMMEM", "two"));
  void* still = nullptr;
  ASSERT_EQ(0, NvGet("two", &still, nullptr, nullptr));
  EXPECT_EQ(data, still);
  ASSERT_EQ(0, NvRelease(data));
  EXPECT_EQ(0, NvFree(data));
  EXPECT_FALSE(hasObject("REMMEM", "two"));
  EXPECT_EQ(NV_E_UNKNOWN_NAME, NvGet("two", nullptr, nullptr, nullptr));
  EXPECT_EQ(NV_E_UNKNOWN_DATA, NvFree(data));
  EXPECT_EQ(0, device("REMMEM").openHandles);
}

TEST_F(NvBlockTest, CloseLeavesTheObjectOnTheDevice) {
  void* data = alloc("stay", NV_MEM_REMMEM, 4);
  memcpy(data, "abcd", 4);
  // With the bytes on the device before the closes, the check at the end does not depend on a
  // close writing them.
  ASSERT_EQ(0, NvFlushSync(data));
  // Opening the existing block adds a second use, which is why the first close answers that it is
  // in use and only the second one ends it.
  NvBlock* b = NvCreate("stay", NV_MEM_REMMEM, 0, NV_OPEN);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(NV_E_IN_USE, NvBlockClose(b));
  EXPECT_EQ(0, NvBlockClose(b));
  EXPECT_EQ(NV_E_UNKNOWN_NAME, NvGet("stay", nullptr, nullptr, nullptr));
  EXPECT_EQ(Bytes({'a', 'b', 'c', 'd'}), object("REMMEM", "stay"));
  EXPECT_EQ(0, device("REMMEM").openHandles);
}

// The wanted state, no block of that name, already holds, so callers need not look it up first.
TEST_F(NvBlockTest, RemoveByNameOfAnUnknownNameIsNoError) { EXPECT_EQ(0, NvRemoveByName("nobody")); }

TEST_F(NvBlockTest, ReadOfTheRamCopyIsCutAtTheSize) {
  auto* data = static_cast<uint8_t*>(alloc("cut", NV_MEM_REMMEM, 4));
  memcpy(data, "wxyz", 4);
  // The existing block is found by its name, although type and size are given as 0.
  NvBlock* b = NvCreate("cut", 0, 0, NV_OPEN);
  char out[8] = {};
  // Offset 4 is the end of the 4 bytes, so nothing is read. From offset 2 only 2 of the 100 bytes
  // asked for remain, and the write at offset 1 stores 3 of its 6.
  EXPECT_EQ(0, NvRead(b, out, 4, 2, 0));
  EXPECT_EQ(2, NvRead(b, out, 2, 100, 0));
  EXPECT_EQ(0, memcmp(out, "yz", 2));
  EXPECT_EQ(3, NvWrite(b, "ABCDEF", 1, 6));
  EXPECT_EQ(0, memcmp(data, "wABC", 4));
}

TEST_F(NvBlockTest, BlocksWithoutCopyReadInTurnKeepAtMostTenHandlesOpen) {
  std::vector<NvBlock*> blocks;
  for (int i = 0; i < 12; ++i) {
    std::string name = "dev" + std::to_string(i);
    // Each object holds its own number in every byte, so a read through another block's handle
    // would show.
    device("USERRAM").put(name, Bytes(4, static_cast<uint8_t>(i)));
    blocks.push_back(NvCreate(name.c_str(), NV_MEM_USERRAM, 4, NV_LOAD));
    ASSERT_NE(nullptr, blocks.back());
  }
  // With 12 blocks and 10 handles, the second round comes to blocks whose handle was closed in the
  // meantime; reading them must open it again unnoticed.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      uint8_t out[4] = {};
      ASSERT_EQ(4, NvRead(blocks[i], out, 0, 4, 0));
      EXPECT_EQ(Bytes(4, static_cast<uint8_t>(i)), Bytes(out, out + 4));
    }
  }
  EXPECT_EQ(10, device("USERRAM").openHandles);
  // One more than the 10 that stay open is allowed, which leaves room for opening a new handle
  // before an old one is closed.
  EXPECT_LE(device("USERRAM").maxOpenHandles, 11);
  for (NvBlock* b : blocks) EXPECT_EQ(0, NvBlockClose(b));
  EXPECT_EQ(0, device("USERRAM").openHandles);
}

TEST_F(NvBlockTest, DeviceWritesOfABlockWithoutCopyContinueAtTheirOffset) {
  NvBlock* b = NvCreate("raw", NV_MEM_USERRAM, 8, NV_LOAD);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(3, NvWrite(b, "abc", 0, 3));
  EXPECT_EQ(3, NvWrite(b, "def", 3, 3));
  EXPECT_EQ(2, NvWrite(b, "XY", 6, 2));
  // The first three writes follow one another and give "abcdefXY". This one goes back to offset 0
  // and must replace only "ab", not continue behind the "XY".
  EXPECT_EQ(2, NvWrite(b, "12", 0, 2));
  EXPECT_EQ(Bytes({'1', '2', 'c', 'd', 'e', 'f', 'X', 'Y'}), object("USERRAM", "raw"));
}

TEST_F(NvBlockTest, MemoryTypeNamesAndCodes) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  for (Case c : {Case{0, "SYSROM"}, Case{2, "USERROM"}, Case{3, "USERRAM"}, Case{240, "PERMMEM"},
                 Case{242, "REMMEM"}, Case{243, "REGMEM"}, Case{244, "TRSFMEM"}}) {
    EXPECT_STREQ(c.name, NvMemTypeName(c.code));
    EXPECT_EQ(c.code, NvMemTypeFromName(c.name));
  }
  // Code 1 has no name and answers null. Names compare with case, so "remmem" is unknown and gives
  // 255.
  EXPECT_EQ(nullptr, NvMemTypeName(1));
  EXPECT_EQ(255u, NvMemTypeFromName("remmem"));
}

}  // namespace
