/*
 * Exercises the container behind a registry key's values: an array of named, typed items that
 * grows on demand and remembers the position of its last successful lookup. Adding under an
 * existing name replaces the data in place, removing closes the gap, and the set owns copies of
 * names and data. Item pointers point into the array itself, so the tests keep them only across
 * steps that neither regrow it nor remove an earlier item. Failed or refused calls answer null and
 * must leave the set unchanged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <string>

#include "configuration/koreg_valueset.h"
#include "kernel/base/kmalloc.h"

// The failed-copy tests ask the heap for almost 4 GiB; under
// AddressSanitizer that must come back as null, as from the plain heap.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Lets unique_ptr release a set through vsDestroy, also when an ASSERT leaves a test early.
struct SetDeleter {
  void operator()(ValueSet* s) const { vsDestroy(s); }
};
using SetPtr = std::unique_ptr<ValueSet, SetDeleter>;

SetPtr make(const char* name = "key") { return SetPtr(vsCreate(name)); }

TEST(ValueSet, NewSetIsEmpty) {
  SetPtr set = make();
  ASSERT_TRUE(set);
  EXPECT_STREQ("key", set->name);
  EXPECT_EQ(0, set->count);
  EXPECT_EQ(nullptr, vsGetItemAt(set.get(), 0));
  EXPECT_EQ(nullptr, vsFindItem(set.get(), "a"));
  // A null name is allowed for a set, unlike for an item, and stays null.
  SetPtr unnamed(vsCreate(nullptr));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(nullptr, unnamed->name);
}

TEST(ValueSet, FindStartsAtLastHitAndWrapsAround) {
  SetPtr set = make();
  vsAddLongItem(set.get(), "a", 1);
  vsAddLongItem(set.get(), "b", 2);
  vsAddLongItem(set.get(), "c", 3);
  // Moves the starting point to index 2, so the search for "a" has to run past the end and
  // continue at index 0.
  ASSERT_NE(nullptr, vsFindItem(set.get(), "c"));
  EXPECT_EQ(2, set->lastHit);
  ValueSetItem* a = vsFindItem(set.get(), "a");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(1, a->value.number);
  EXPECT_EQ(0, set->lastHit);
  ValueSetItem* b = vsFindItem(set.get(), "b");
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(2, b->value.number);
  EXPECT_EQ(1, set->lastHit);
  // A miss must end after one full round and not keep circling.
  EXPECT_EQ(nullptr, vsFindItem(set.get(), "d"));
}

TEST(ValueSet, ReplacingKeepsPositionAndFlagsAndFreesOldData) {
  SetPtr set = make();
  vsAddStringItem(set.get(), "first", "x");
  ValueSetItem* port = vsAddStringItem(set.get(), "Port", "text");
  ASSERT_NE(nullptr, port);
  port->flags = 0x81;
  vsAddLongItem(set.get(), "last", 7);
  ValueSetItem* again = vsAddLongItem(set.get(), "Port", 502);
  // Three items fit into the first capacity of 6, so the array has not moved and the same address
  // is expected back.
  ASSERT_EQ(port, again);
  EXPECT_EQ(3, set->count);
  EXPECT_EQ(KOREG_TYPE_LONG, again->type);
  EXPECT_EQ(502, again->value.number);
  EXPECT_EQ(0x81u, again->flags);
  EXPECT_EQ(again, vsGetItemAt(set.get(), 1));
  // A bare add resets the data to none (the old long goes, the flags stay).
  ValueSetItem* none = vsAddItem(set.get(), "Port");
  EXPECT_EQ(KOREG_TYPE_NONE, none->type);
  EXPECT_EQ(0x81u, none->flags);
}

TEST(ValueSet, TypedAddsStoreTheirData) {
  SetPtr set = make();
  const uint8_t bytes[] = {1, 2, 3};
  // Any nonzero number becomes 1.
  ValueSetItem* b = vsAddBoolItem(set.get(), "b", 42);
  ValueSetItem* f = vsAddBoolItem(set.get(), "f", 0);
  EXPECT_EQ(KOREG_TYPE_BOOL, b->type);
  EXPECT_EQ(1, vsFindItem(set.get(), "b")->value.number);
  EXPECT_EQ(0, f->value.number);
  ValueSetItem* bin = vsAddBinaryItem(set.get(), "bin", bytes, 3);
  ASSERT_NE(nullptr, bin);
  EXPECT_EQ(KOREG_TYPE_BINARY, bin->type);
  EXPECT_EQ(3u, bin->length);
  // A different address shows that the bytes were copied and not just referenced.
  EXPECT_NE(static_cast<const void*>(bytes), bin->value.bytes);
  EXPECT_EQ(0, memcmp(bytes, bin->value.bytes, 3));
  // Length 0 is a valid binary value: the item exists and has its type, only the data pointer is
  // null.
  ValueSetItem* empty = vsAddBinaryItem(set.get(), "empty", bytes, 0);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(KOREG_TYPE_BINARY, empty->type);
  EXPECT_EQ(0u, empty->length);
  EXPECT_EQ(nullptr, empty->value.bytes);
  char text[] = "abc";
  ValueSetItem* s = vsAddStringItem(set.get(), "s", text);
  // Changing the caller's text after the add must not reach the stored copy.
  text[0] = 'X';
  EXPECT_STREQ("abc", s->value.text);
}

TEST(ValueSet, NullArgumentsAnswerNone) {
  SetPtr set = make();
  EXPECT_EQ(nullptr, vsAddItem(nullptr, "a"));
  EXPECT_EQ(nullptr, vsAddItem(set.get(), nullptr));
  // The data has to be checked before the item is created. Otherwise an item "s" without data
  // would remain, and the count at the end would be 1.
  EXPECT_EQ(nullptr, vsAddStringItem(set.get(), "s", nullptr));
  EXPECT_EQ(nullptr, vsFindItem(set.get(), nullptr));
  EXPECT_EQ(nullptr, vsGetItemAt(set.get(), -1));
  EXPECT_EQ(0, set->count) << "a refused string add must not leave an item behind";
  vsDestroy(nullptr);
}

TEST(ValueSet, RemoveShiftsLaterItemsAndRejectsForeignAddresses) {
  SetPtr set = make();
  vsAddLongItem(set.get(), "a", 1);
  vsAddStringItem(set.get(), "b", "two");
  vsAddLongItem(set.get(), "c", 3);
  SetPtr other = make();
  // It has the same name as an item in the first set, so a removal that went by name would wrongly
  // succeed. What counts is the address.
  ValueSetItem* foreign = vsAddLongItem(other.get(), "b", 9);
  EXPECT_EQ(nullptr, vsRemoveItem(set.get(), foreign));
  // This address lies inside the array but 4 bytes into the first slot, so a range check alone
  // would accept it.
  auto* misaligned = reinterpret_cast<ValueSetItem*>(reinterpret_cast<char*>(vsGetItemAt(set.get(), 0)) + 4);
  EXPECT_EQ(nullptr, vsRemoveItem(set.get(), misaligned));
  // The slot is allocated, as the capacity is 6, but only three items are in use.
  EXPECT_EQ(nullptr, vsRemoveItem(set.get(), set->items + 3)) << "slot past the count";
  EXPECT_EQ(3, set->count);

  // Puts lastHit on index 2, the last item. After the removal only indexes 0 and 1 remain, so the
  // removal has to correct it or the next search would start outside the items.
  vsFindItem(set.get(), "c");
  EXPECT_EQ(set.get(), vsRemoveItem(set.get(), vsGetItemAt(set.get(), 1)));
  ASSERT_EQ(2, set->count);
  EXPECT_STREQ("a", vsGetItemAt(set.get(), 0)->name);
  EXPECT_STREQ("c", vsGetItemAt(set.get(), 1)->name);
  EXPECT_LT(set->lastHit, set->count);
  EXPECT_EQ(nullptr, vsFindItem(set.get(), "b"));
}

TEST(ValueSet, GrowsBySixPlusOnePointTwoTimes) {
  SetPtr set = make();
  // The new capacity is the old one times 1.2 plus 6, fraction dropped: 0 gives 6, 6 gives 13.2
  // and so 13, 13 gives 21.6 and so 21.
  const uint16_t expected[] = {6, 13, 21, 31, 43, 57, 74, 94};
  uint32_t added = 0;
  for (uint16_t capacity : expected) {
    while (added < capacity) {
      // The name is a temporary that is gone after this statement. The lookups below work only
      // because the set keeps its own copy.
      ASSERT_NE(nullptr, vsAddLongItem(set.get(), ("n" + std::to_string(added)).c_str(), static_cast<int32_t>(added)));
      ++added;
      // Checked after each add, so growing too early is noticed as well: the sixth item must still
      // find 6, and the seventh brings 13.
      EXPECT_EQ(capacity, set->capacity) << "after " << added << " adds";
    }
  }
  for (uint32_t i = 0; i < added; ++i) {
    ValueSetItem* item = vsFindItem(set.get(), ("n" + std::to_string(i)).c_str());
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(static_cast<int32_t>(i), item->value.number) << "values survive every regrowth";
  }
}

TEST(ValueSet, StopsAtSixtyFiveThousandFiveHundredThirtyFiveItems) {
  // Filling a full set by adds is quadratic (each add searches every name),
  // so the full record is laid out directly, as the set itself would own it.
  SetPtr set = make();
  // Array and names come from kmalloc because the set takes them over and releases them itself
  // when it is destroyed.
  auto* items = static_cast<ValueSetItem*>(kmalloc(VS_MAX_ITEMS * sizeof(ValueSetItem)));
  ASSERT_NE(nullptr, items);
  // Clears the data pointers, so that replacing or destroying an item does not free a stray
  // address.
  memset(items, 0, VS_MAX_ITEMS * sizeof(ValueSetItem));
  for (uint32_t i = 0; i < VS_MAX_ITEMS; ++i) {
    // 8 bytes are enough: the longest name, "65534", needs 6 with its terminator.
    items[i].name = static_cast<char*>(kmalloc(8));
    snprintf(items[i].name, 8, "%u", i);
  }
  set->items = items;
  set->capacity = set->count = VS_MAX_ITEMS;
  EXPECT_EQ(nullptr, vsAddItem(set.get(), "one-more"));
  EXPECT_EQ(65535, set->count);
  EXPECT_EQ(nullptr, vsFindItem(set.get(), "one-more"));
  ValueSetItem* replaced = vsAddLongItem(set.get(), "65534", 5);
  // The last slot has index 65534. An unchanged address shows that the replacement did not try to
  // grow the array.
  ASSERT_EQ(&items[65534], replaced) << "replacing still works when full";
  EXPECT_EQ(5, replaced->value.number);
  // Removing the first item moves all others down by one, so replaced no longer points at the item
  // named "65534" from here on.
  EXPECT_EQ(set.get(), vsRemoveItem(set.get(), &items[0]));
  EXPECT_NE(nullptr, vsAddItem(set.get(), "one-more")) << "a freed slot is usable again";
}

TEST(ValueSet, CaseMatters) {
  SetPtr set = make();
  vsAddLongItem(set.get(), "Name", 1);
  vsAddLongItem(set.get(), "name", 2);
  EXPECT_EQ(2, set->count);
  EXPECT_EQ(1, vsFindItem(set.get(), "Name")->value.number);
  EXPECT_EQ(2, vsFindItem(set.get(), "name")->value.number);
}

TEST(ValueSet, FailedBinaryCopyKeepsTheOldValue) {
  SetPtr set = make();
  const uint8_t old[] = {7, 7};
  vsAddBinaryItem(set.get(), "blob", old, 2);
  // No 32-bit heap grants almost 4 GiB: the copy fails before any byte is read.
  EXPECT_EQ(nullptr, vsAddBinaryItem(set.get(), "blob", old, 0xFFFFFF00u));
  ValueSetItem* item = vsFindItem(set.get(), "blob");
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(KOREG_TYPE_BINARY, item->type);
  ASSERT_EQ(2u, item->length);
  EXPECT_EQ(7, item->value.bytes[1]);
}

}  // namespace
