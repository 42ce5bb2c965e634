#pragma once
// Seeded alloc/free/resize stress of an allocator against a shadow model of
// its live blocks. After every step: no two live blocks overlap, each keeps
// its requested alignment, and the contents written into a block (a pattern
// derived from a per-block tag) survive every resize. At the end every
// block is freed (its pattern checked first). A null answer is accepted only
// where the target says it may refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace testsupport {

struct AllocStressTarget {
  void* ctx;
  void* (*alloc)(void* ctx, uint32_t size, uint32_t alignment);
  int (*free)(void* ctx, void* pointer);
  void* (*realloc)(void* ctx, void* pointer, uint32_t size, uint32_t alignment);
  // Asked after a null answer: may the target refuse (size, alignment) now?
  std::function<bool(uint32_t size, uint32_t alignment)> mayRefuse;
  // Invariant checks of the target, given the model's live bytes and blocks.
  std::function<void(uint64_t liveBytes, size_t liveBlocks)> check;
};

namespace allocstress {

struct Live {
  uint32_t size;
  uint32_t tag;
};

inline uint8_t patternByte(uint32_t tag, uint32_t i) { return static_cast<uint8_t>(tag * 13 + i * 31 + (i >> 8)); }

inline void fillPattern(void* p, uint32_t size, uint32_t tag) {
  auto* b = static_cast<uint8_t*>(p);
  for (uint32_t i = 0; i < size; ++i) b[i] = patternByte(tag, i);
}

// The first index whose byte differs, or `size` when all match.
inline uint32_t checkPattern(const void* p, uint32_t size, uint32_t tag) {
  auto* b = static_cast<const uint8_t*>(p);
  for (uint32_t i = 0; i < size; ++i)
    if (b[i] != patternByte(tag, i)) return i;
  return size;
}

class Model {
 public:
  // Adds a block after checking its alignment and that it overlaps no live one.
  bool add(void* p, uint32_t size, uint32_t alignment, uint32_t tag) {
    auto a = reinterpret_cast<uintptr_t>(p);
    if (alignment > 1 && a % alignment != 0) {
      ADD_FAILURE() << "block " << p << " misses alignment " << alignment;
      return false;
    }
    uintptr_t end = a + std::max<uint32_t>(size, 1);
    auto after = blocks_.lower_bound(a);
    if (after != blocks_.end() && after->first < end) {
      ADD_FAILURE() << "block " << p << "+" << size << " overlaps " << after->first;
      return false;
    }
    if (after != blocks_.begin()) {
      auto before = std::prev(after);
      if (before->first + std::max<uint32_t>(before->second.size, 1) > a) {
        ADD_FAILURE() << "block " << p << " overlaps " << before->first << "+" << before->second.size;
        return false;
      }
    }
    blocks_[a] = Live{size, tag};
    keys_.push_back(a);
    bytes_ += size;
    return true;
  }

  // Removes the key at index i (swap with the last) and answers its record.
  std::pair<uintptr_t, Live> take(size_t i) {
    uintptr_t a = keys_[i];
    keys_[i] = keys_.back();
    keys_.pop_back();
    Live l = blocks_[a];
    blocks_.erase(a);
    bytes_ -= l.size;
    return {a, l};
  }

  size_t count() const { return keys_.size(); }
  uint64_t bytes() const { return bytes_; }

 private:
  std::map<uintptr_t, Live> blocks_;
  std::vector<uintptr_t> keys_;
  uint64_t bytes_ = 0;
};

inline uint32_t pickSize(std::mt19937& rng) {
  uint32_t r = rng() % 100;
  if (r < 70) return rng() % 65;
  if (r < 95) return 65 + rng() % 960;
  return 1025 + rng() % 15360;
}

inline uint32_t pickAlignment(std::mt19937& rng) {
  static const uint32_t kAlignments[] = {0, 0, 0, 1, 4, 8, 8, 16, 32, 64, 128, 256, 4096};
  return kAlignments[rng() % (sizeof kAlignments / sizeof kAlignments[0])];
}

}  // namespace allocstress

inline void runAllocStress(const AllocStressTarget& t, uint32_t seed, int operations, int checkEvery) {
  using namespace allocstress;
  std::mt19937 rng(seed);
  Model model;
  uint32_t nextTag = 1;
  constexpr size_t kMaxLive = 600;
  for (int op = 0; op < operations && !::testing::Test::HasFailure(); ++op) {
    uint32_t r = rng() % 100;
    bool doAlloc = model.count() == 0 || (r < 45 && model.count() < kMaxLive);
    bool doFree = !doAlloc && (r < 75 || model.count() >= kMaxLive);
    if (doAlloc) {
      uint32_t size = pickSize(rng), alignment = pickAlignment(rng);
      void* p = t.alloc(t.ctx, size, alignment);
      if (!p) {
        EXPECT_TRUE(t.mayRefuse(size, alignment)) << "op " << op << ": refused " << size << "@" << alignment;
        continue;
      }
      if (!model.add(p, size, alignment, nextTag)) return;
      fillPattern(p, size, nextTag++);
    } else if (doFree) {
      auto [a, l] = model.take(rng() % model.count());
      void* p = reinterpret_cast<void*>(a);
      ASSERT_EQ(checkPattern(p, l.size, l.tag), l.size) << "op " << op << ": contents of " << p << " damaged";
      EXPECT_EQ(t.free(t.ctx, p), 0);
    } else {
      size_t i = rng() % model.count();
      auto [a, l] = model.take(i);
      void* p = reinterpret_cast<void*>(a);
      uint32_t size = pickSize(rng), alignment = pickAlignment(rng);
      void* q = t.realloc(t.ctx, p, size, alignment);
      if (!q) {
        EXPECT_TRUE(t.mayRefuse(size, alignment)) << "op " << op << ": resize refused " << size << "@" << alignment;
        ASSERT_EQ(checkPattern(p, l.size, l.tag), l.size) << "op " << op << ": refused resize damaged " << p;
        model.add(p, l.size, 1, l.tag);
        continue;
      }
      uint32_t kept = std::min(size, l.size);
      ASSERT_EQ(checkPattern(q, kept, l.tag), kept) << "op " << op << ": resize " << p << "->" << q << " lost data";
      if (!model.add(q, size, alignment, nextTag)) return;
      fillPattern(q, size, nextTag++);
    }
    if (checkEvery > 0 && op % checkEvery == 0) t.check(model.bytes(), model.count());
  }
  while (model.count() > 0 && !::testing::Test::HasFailure()) {
    auto [a, l] = model.take(model.count() - 1);
    void* p = reinterpret_cast<void*>(a);
    ASSERT_EQ(checkPattern(p, l.size, l.tag), l.size) << "contents of " << p << " damaged";
    EXPECT_EQ(t.free(t.ctx, p), 0);
  }
  t.check(0, 0);
}

}  // namespace testsupport
