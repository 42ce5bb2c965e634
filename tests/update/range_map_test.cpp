// The offset range map: equal ranges judged by the data, overlaps refused,
// data always taken over.
#include <gtest/gtest.h>

#include <vector>

#include "update/range_map.h"

namespace {

// The callbacks receive only data pointers, so they report through the global pointer below. Each
// test must aim it at its own Tally before using a map.
struct Tally {
  int compared = 0;
  std::vector<int> freed;
};
Tally* tally = nullptr;

// Data are ints; equal ranges agree when their ints are equal.
bool sameData(void* a, void* b) {
  ++tally->compared;
  return *static_cast<int*>(a) == *static_cast<int*>(b);
}
// The value is noted before the delete, so the list shows which data were freed and in what order.
void freeData(void* data) {
  tally->freed.push_back(*static_cast<int*>(data));
  delete static_cast<int*>(data);
}

struct Insert {
  uint32_t start;
  uint32_t length;
  int data;
  bool result;
};

struct Case {
  const char* what;
  std::vector<Insert> inserts;
  int compared;
  std::vector<int> freedOnInsert;
};

// Ranges run from start up to, but not including, start + length: {5, 6} ends with byte 10 and so
// touches {10, 10}. For the top range, 0xFFFFFFF0 + 16 is 2^32, which is 0 in 32 bits, yet byte
// 0xFFFFFFFF must still count as taken.
TEST(RangeMap, InsertionCases) {
  const Case cases[] = {
      {"adjacent ranges are both stored", {{0, 10, 1, true}, {10, 5, 2, true}}, 0, {}},
      {"last byte shared", {{0, 10, 1, true}, {9, 5, 2, false}}, 0, {2}},
      {"start inside", {{10, 10, 1, true}, {15, 2, 2, false}}, 0, {2}},
      {"end inside", {{10, 10, 1, true}, {5, 6, 2, false}}, 0, {2}},
      {"covers a stored range", {{10, 10, 1, true}, {0, 40, 2, false}}, 0, {2}},
      {"equal range, data agree", {{100, 4, 7, true}, {100, 4, 7, true}}, 1, {7}},
      {"equal range, data differ", {{100, 4, 7, true}, {100, 4, 8, false}}, 1, {8}},
      {"same start, other length", {{100, 4, 1, true}, {100, 8, 2, false}}, 0, {2}},
      {"found past other nodes",
       {{50, 10, 1, true}, {10, 10, 2, true}, {90, 10, 3, true}, {30, 5, 4, true}, {33, 30, 5, false}},
       0,
       {5}},
      {"zero length claims nothing", {{0, 10, 1, true}, {5, 0, 2, true}, {5, 0, 3, true}, {10, 0, 4, true}}, 0,
       {2, 3, 4}},
      {"top of the address space", {{0xFFFFFFF0u, 16, 1, true}, {0, 16, 2, true}, {0xFFFFFFFFu, 1, 3, false}}, 0,
       {3}},
  };
  for (const Case& c : cases) {
    Tally t;
    tally = &t;
    RangeMap* map = rangeMapCreate(sameData, freeData);
    ASSERT_NE(nullptr, map);
    for (const Insert& i : c.inserts)
      EXPECT_EQ(i.result, rangeMapInsert(map, i.start, i.length, new int(i.data))) << c.what << " @" << i.start;
    EXPECT_EQ(c.compared, t.compared) << c.what;
    EXPECT_EQ(c.freedOnInsert, t.freed) << c.what;
    // Each insert allocates one int, which is either freed during insertion or stored. An agreeing
    // equal range returns true but still frees one int, so two inserts leave one stored.
    size_t stored = c.inserts.size() - c.freedOnInsert.size();
    rangeMapFree(map);
    EXPECT_EQ(c.inserts.size(), t.freed.size()) << c.what << ": every datum freed once";
    EXPECT_EQ(stored, t.freed.size() - c.freedOnInsert.size()) << c.what;
  }
}

TEST(RangeMap, FreeCallsFreeDataForEveryNode) {
  Tally t;
  tally = &t;
  RangeMap* map = rangeMapCreate(sameData, freeData);
  ASSERT_NE(nullptr, map);
  EXPECT_TRUE(rangeMapInsert(map, 20, 5, new int(1)));
  EXPECT_TRUE(rangeMapInsert(map, 0, 5, new int(2)));
  EXPECT_TRUE(rangeMapInsert(map, 40, 5, new int(3)));
  EXPECT_TRUE(t.freed.empty());
  rangeMapFree(map);
  // Inserted with starts 20, 0 and 40, the data are freed in ascending order of start.
  EXPECT_EQ((std::vector<int>{2, 1, 3}), t.freed);
  // Without a comparison function no map is created.
  EXPECT_EQ(nullptr, rangeMapCreate(nullptr, freeData));
}

}  // namespace
