/*
 * Checks the kernel's allocators and memory queries: zeroed heap blocks, whole-page blocks,
 * aligned blocks and the reported memory sizes. Successful blocks are written over their full
 * usable size before they are freed, and impossible sizes must end in a null pointer and not in a
 * small block made by wrapped arithmetic.
 */
#include "kernel/rtk_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool aligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

TEST(KernelMemory, AllocateGivesZeroedBlocks) {
  // Size 0 is a valid request too: it must give a non-null pointer that can be freed.
  for (uint32_t size : {0u, 1u, 1000u, 100000u}) {
    void* p = reinterpret_cast<void*>(1);
    ASSERT_EQ(RtkAllocateMemory(size, 0xFFFF, &p), RTK_OK) << size;
    ASSERT_NE(p, nullptr);
    auto* bytes = static_cast<unsigned char*>(p);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << size << " at " << i;
    std::memset(p, 0xAB, size);
    EXPECT_EQ(RtkFreeMemory(p), RTK_OK);
  }
}

TEST(KernelMemory, AllocateAndFreeRefuseBadPointers) {
  EXPECT_EQ(RtkFreeMemory(nullptr), RTK_E_FREE_NULL);
  EXPECT_EQ(RtkAllocateMemory(16, 0, nullptr), RTK_E_NO_MEMORY);
}

TEST(KernelMemory, ExhaustedHeapAnswersNoMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator aborts on impossible sizes";
#endif
  // Starts non-null, so the null expected below has to be written by the failing call.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(RtkAllocateMemory(0xFFFFFFF0u, 0, &p), RTK_E_NO_MEMORY);
  EXPECT_EQ(p, nullptr);
}

TEST(KernelMemory, MemoryInfoIsWorkingSetPlusAvailable) {
  uint32_t total = 0, free = 0, largest = 0;
  ASSERT_EQ(RtkGetMemoryInfo(&total, &free, &largest), RTK_OK);
  EXPECT_GT(total, 0u);
  EXPECT_GT(free, 0u);
  EXPECT_LT(free, total) << "the working set of this process is part of the total";
  EXPECT_EQ(largest, free);
  // Each output may be left out; free is still filled in when the other two are null.
  EXPECT_EQ(RtkGetMemoryInfo(nullptr, &free, nullptr), RTK_OK);
  EXPECT_GT(free, 0u);
}

TEST(KernelMemory, InstalledMemoryIsWholeKilobytes) {
  uint64_t bytes = 0;
  ASSERT_EQ(RtkGetInstalledMemory(&bytes), RTK_OK);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(bytes % 1024, 0u);
  EXPECT_EQ(RtkGetInstalledMemory(nullptr), RTK_OK);
}

TEST(KernelMemory, PageMallocRoundsToWholePages) {
  const struct {
    // Sizes go up to the next multiple of 4096: 4097 needs 2 pages or 8192 bytes, and 100000 needs
    // 25 pages or 102400 bytes.
    size_t size, rounded;
  } cases[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {100000, 102400}};
  for (const auto& c : cases) {
    size_t rounded = 0;
    void* p = ko_page_malloc(c.size, &rounded);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(rounded, c.rounded) << c.size;
    EXPECT_TRUE(aligned(p, 4096));
    // The whole rounded size belongs to the caller, not just the size asked for.
    std::memset(p, 0x5A, rounded);
    ko_page_free(p);
  }
  size_t rounded = 7;
  // Adding 4095 to this size would wrap to 3994, so the overflow has to be caught before rounding.
  // The refused call also sets the preset 7 to 0.
  EXPECT_EQ(ko_page_malloc(SIZE_MAX - 100, &rounded), nullptr) << "rounding must not wrap to a small block";
  EXPECT_EQ(rounded, 0u);
}

TEST(KernelMemory, AlignedMallocHonoursTheAlignment) {
  for (size_t alignment : {1u, 8u, 64u, 4096u, 65536u}) {
    void* p = ko_aligned_malloc(100, alignment);
    ASSERT_NE(p, nullptr) << alignment;
    EXPECT_TRUE(aligned(p, alignment)) << alignment;
    std::memset(p, 0x11, 100);
    ko_aligned_free(p);
  }
  EXPECT_EQ(ko_aligned_malloc(100, 0), nullptr);
  // 48 is no power of two and is refused like 0. The size in the next line leaves no room to add
  // an alignment of 4096 without wrapping.
  EXPECT_EQ(ko_aligned_malloc(100, 48), nullptr);
  EXPECT_EQ(ko_aligned_malloc(SIZE_MAX - 10, 4096), nullptr);
}

}  // namespace
