/*
 * Tests the memory and string partitions that are looked up by name. The names tried here all lead
 * to the same partition of their kind, so its contents and growth counters are shared between
 * tests and are compared with values read beforehand. Equal strings share one copy, and a string
 * too large for the space left makes the string partition grow.
 */
#include "kernel/base/kores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/rtk_object.h"

namespace {

class Kores : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RtkKernelInit(); }
};

TEST_F(Kores, EveryNameGetsTheSameHeapPartition) {
  komempart* comm = koresGetMemPart("COMM");
  ASSERT_NE(comm, nullptr);
  EXPECT_EQ(koresGetMemPart("REGISTRY"), comm);
  EXPECT_EQ(koresGetMemPart(nullptr), comm);
  koresReleaseMemPart("COMM", comm);
  EXPECT_EQ(koresGetMemPart("COMM"), comm) << "release never destroys it";
}

TEST_F(Kores, HeapPartitionRefusesAlignmentAboveFour) {
  komempart* heap = koresGetMemPart("test");
  void* p = komempartAlloc(heap, 100, 4);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xA5, 100);
  void* q = komempartRealloc(heap, p, 200, 0);
  ASSERT_NE(q, nullptr);
  // Index 99 is the last byte of the old block, so the full 100 bytes must have moved.
  EXPECT_EQ(static_cast<unsigned char*>(q)[99], 0xA5);
  // A refused realloc leaves q in place, which is why it can still be freed below.
  EXPECT_EQ(komempartRealloc(heap, q, 300, 8), nullptr);
  EXPECT_EQ(komempartAlloc(heap, 16, 8), nullptr);
  EXPECT_EQ(komempartFree(heap, q), 0);
}

TEST_F(Kores, EveryNameGetsTheSameStringPartition) {
  kostrpart* comm = koresGetStrPart("COMM");
  ASSERT_NE(comm, nullptr);
  EXPECT_EQ(koresGetStrPart("cosy"), comm);
  char* a = kostrpartAlloc(comm, "shared");
  EXPECT_EQ(kostrpartAlloc(koresGetStrPart("sslCfg"), "shared"), a);
  EXPECT_EQ(kostrpartFree(comm, a), 0);
  // The second free belongs to the second allocation, which got the same pointer.
  EXPECT_EQ(kostrpartFree(comm, a), 0);
}

TEST_F(Kores, StringLargerThanAChunkGrowsThePartitionOnce) {
  kostrpart* part = koresGetStrPart("big");
  ASSERT_NE(part, nullptr);
  char* small = kostrpartAlloc(part, "before the growth");
  uint32_t grows = koresStrPartGrowCount();
  uint32_t grown = koresStrPartGrownBytes();

  const uint32_t length = 300 * 1024;
  std::string big(length, 'q');
  big[length / 2] = 'Z';
  char* shared = kostrpartAlloc(part, big.c_str());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(koresStrPartGrowCount(), grows + 1);
  // The entry needs length + 25 bytes; the chunk is that plus 256 KiB.
  EXPECT_EQ(koresStrPartGrownBytes() - grown, 262144u + length + 25u);
  EXPECT_EQ(std::strlen(shared), length);
  EXPECT_EQ(shared[length / 2], 'Z');
  EXPECT_STREQ(small, "before the growth");
  EXPECT_EQ(kostrpartAlloc(part, "before the growth"), small);

  // Small strings fit in what the growth left free: no further growth.
  for (int i = 0; i < 100; ++i) kostrpartAlloc(part, std::to_string(i).c_str());
  EXPECT_EQ(koresStrPartGrowCount(), grows + 1);
  // The inner allocation finds the string from the loop above, and the free gives back only this
  // second use.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(kostrpartFree(part, kostrpartAlloc(part, std::to_string(i).c_str())), 0);
  EXPECT_EQ(kostrpartFree(part, shared), 0);
}

}  // namespace
