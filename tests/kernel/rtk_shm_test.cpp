/*
 * Checks shared memory blocks, which are created under a name, mapped to get a view, unmapped and
 * deleted by ident. The contents belong to the block and survive an unmap, while an existing view
 * stays usable after the ident is deleted. Misuse must answer a status code.
 */
#include "kernel/rtk_shm.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/rtk_fifo.h"

namespace {

class RtkShm : public ::testing::Test {
 protected:
  // Runs once for the suite, so blocks left by one case may still exist in the next within the
  // same process; the cases therefore use different names.
  static void SetUpTestSuite() { RtkKernelInit(); }
};

TEST_F(RtkShm, ContentsStartZeroedAndOutliveTheirView) {
  RtkIdent id = 0;
  ASSERT_EQ(RtkCreateSharedMemory("block", 10000, &id), RTK_OK);
  void* view = nullptr;
  ASSERT_EQ(RtkMapSharedMemory(id, &view), RTK_OK);
  auto* bytes = static_cast<unsigned char*>(view);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Fills bytes 9990 to 9999, the very end of the block, so the last part of the requested size
  // must be usable and must survive the remapping.
  std::memcpy(bytes + 9990, "persistent", 10);
  ASSERT_EQ(RtkUnmapSharedMemory(id), RTK_OK);
  ASSERT_EQ(RtkMapSharedMemory(id, &view), RTK_OK);
  EXPECT_EQ(std::memcmp(static_cast<char*>(view) + 9990, "persistent", 10), 0);
  EXPECT_EQ(RtkUnmapSharedMemory(id), RTK_OK);
  EXPECT_EQ(RtkDeleteSharedMemory(id), RTK_OK);
  EXPECT_EQ(RtkMapSharedMemory(id, &view), RTK_E_IDENT_UNKNOWN);
}

TEST_F(RtkShm, TwoBlocksAreSeparate) {
  RtkIdent a = 0, b = 0;
  ASSERT_EQ(RtkCreateSharedMemory("blockA", 64, &a), RTK_OK);
  ASSERT_EQ(RtkCreateSharedMemory("blockB", 64, &b), RTK_OK);
  void* va = nullptr;
  void* vb = nullptr;
  ASSERT_EQ(RtkMapSharedMemory(a, &va), RTK_OK);
  ASSERT_EQ(RtkMapSharedMemory(b, &vb), RTK_OK);
  std::memset(va, 0xA5, 64);
  // The second block must still show its initial zero after the first was filled.
  EXPECT_EQ(static_cast<unsigned char*>(vb)[0], 0);
  EXPECT_EQ(RtkUnmapSharedMemory(a), RTK_OK);
  EXPECT_EQ(RtkUnmapSharedMemory(b), RTK_OK);
  EXPECT_EQ(RtkDeleteSharedMemory(a), RTK_OK);
  EXPECT_EQ(RtkDeleteSharedMemory(b), RTK_OK);
}

TEST_F(RtkShm, ViewStaysUsableAfterDeletionUntilUnmapped) {
  RtkIdent id = 0;
  ASSERT_EQ(RtkCreateSharedMemory("outlived", 4096, &id), RTK_OK);
  void* view = nullptr;
  ASSERT_EQ(RtkMapSharedMemory(id, &view), RTK_OK);
  // Deletion is accepted while the block is mapped: the ident goes, but the view keeps its memory,
  // and the write below reaches its last byte.
  EXPECT_EQ(RtkDeleteSharedMemory(id), RTK_OK);
  std::memset(view, 1, 4096);
  EXPECT_EQ(static_cast<unsigned char*>(view)[4095], 1);
}

TEST_F(RtkShm, BadUseAnswersCodes) {
  RtkIdent id = 0;
  EXPECT_EQ(RtkCreateSharedMemory("bad", 64, nullptr), RTK_E_SHM_CREATE);
  EXPECT_EQ(RtkCreateSharedMemory("bad", 0, &id), RTK_E_SHM_CREATE);
  // The refused creations must not keep the name, or the valid creation below would fail.
  EXPECT_EQ(RtkFindObjectByName("bad"), 0u);
  ASSERT_EQ(RtkCreateSharedMemory("bad", 64, &id), RTK_OK);
  RtkIdent other = 0;
  EXPECT_EQ(RtkCreateSharedMemory("bad", 64, &other), RTK_E_NAME_IN_USE);
  // The name check spans kinds, so a FIFO cannot take the name of a block either.
  EXPECT_EQ(RtkCreateFifo("bad", 4, 0, &other), RTK_E_NAME_IN_USE);
  EXPECT_EQ(RtkMapSharedMemory(id, nullptr), RTK_E_SHM_MAP);
  // Nothing mapped yet, and a second unmap must not touch whatever the
  // host placed at the old address since.
  EXPECT_EQ(RtkUnmapSharedMemory(id), RTK_E_SHM_UNMAP);
  void* view = nullptr;
  ASSERT_EQ(RtkMapSharedMemory(id, &view), RTK_OK);
  EXPECT_EQ(RtkUnmapSharedMemory(id), RTK_OK);
  // One map allows one unmap; the second finds no view and is refused.
  EXPECT_EQ(RtkUnmapSharedMemory(id), RTK_E_SHM_UNMAP);
  ASSERT_EQ(RtkCreateFifo("notShm", 4, 0, &other), RTK_OK);
  EXPECT_EQ(RtkMapSharedMemory(other, &view), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkDeleteSharedMemory(other), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkDeleteFifo(other), RTK_OK);
  EXPECT_EQ(RtkDeleteSharedMemory(id), RTK_OK);
  // The first delete removed the ident, so a repeated one answers unknown.
  EXPECT_EQ(RtkDeleteSharedMemory(id), RTK_E_IDENT_UNKNOWN);
}

}  // namespace
