/*
 * Pins down the status, the reported size and the bytes written by the registry's reading calls,
 * then the rules for setting, deleting and naming. The size tests share one fixture whose values
 * are added in a fixed order, because the enumerations address them by position. A table drives
 * most of it: each row is sent through run() to one of seven calls, and the test loop compares the
 * outcome with the row. The remaining tests work on a fresh key and check mainly that a refused
 * call leaves the stored state as it was.
 */
#include <string.h>

#include <vector>

#include "koreg_fixture.h"

// The failed-copy tests ask the heap for almost 4 GiB; under
// AddressSanitizer that must come back as null, as from the plain heap.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The plain and the Raw or Ex variants differ in whether a successful call counts the string
// terminator: for "abc" Query reports 3, QueryEx 4. DirectQuery counts it as well.
enum class Op { Query, QueryEx, DirectQuery, EnumValue, EnumValueRaw, EnumKey, EnumKeyRaw };

// A row holds the input (call, name, capacity, buffer or none) and the expected outcome. Take
// "string cut to 2 bytes": capacity 2 yields status 27006, size 3 and the bytes 'a', 0, so a
// shortened string is still terminated. Binary data is cut without a terminator, and a number that
// does not fit is not written at all.
struct SizeCase {
  const char* label;
  Op op;
  const char* name;      // value name, or for the enumerations the entry's position
  uint32_t capacity;     // of the buffer under test (the name buffer for value enumeration)
  bool buffer;           // whether a buffer is passed at all
  KORegStatus status;
  uint32_t size;         // reported size (the name length for value enumeration)
  const char* contents;  // the buffer's bytes afterwards, null: not looked at
  uint32_t contentsLength;
};

// The bytes of a literal, embedded terminators included.
#define BYTES(text) text, sizeof(text) - 1
// Like BYTES, this fills the last two fields of a row. BYTES subtracts 1 to drop the terminator
// the compiler adds, so "a\0" counts as 2 bytes.
#define UNCHECKED nullptr, 0

class KoregSizes : public KoregTest {
 protected:
  void SetUp() override {
    // The base class provides top, so it has to run before any value is set.
    KoregTest::SetUp();
    const int32_t number = 0x11223344;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // The order of these sets decides the enumeration positions used in the table. Size 0 for a
    // string means that its length is taken from the terminator.
    ASSERT_EQ(0, KORegSetValue(top, "s", 0, KOREG_TYPE_STRING, "abc", 0));
    ASSERT_EQ(0, KORegSetValue(top, "n", 0, KOREG_TYPE_LONG, &number, 4));
    ASSERT_EQ(0, KORegSetValue(top, "bin", 0, KOREG_TYPE_BINARY, bytes, 5));
    ASSERT_EQ(0, KORegSetValue(top, "none", 0, KOREG_TYPE_NONE, nullptr, 0));
    ASSERT_EQ(0, KORegSetValue(top, "", 0, KOREG_TYPE_STRING, "x", 0));
    // The only subkey, so key position 0 exists and position 1 is already past the end. Its handle
    // is not needed and is closed at once.
    KORegCloseKey(create(top, "ab"));
  }

  KORegStatus run(const SizeCase& c, char* buffer, uint32_t* size, uint32_t* dataSize) {
    // A row without a buffer may still state a capacity. That is how the enumerations are shown to
    // refuse a null buffer with 27017 even though the size looks sufficient.
    char* b = c.buffer ? buffer : nullptr;
    char data[16];
    // Only the enumeration rows use this. For names such as "s" atoi gives 0 and the result is
    // ignored.
    uint32_t index = static_cast<uint32_t>(atoi(c.name));
    switch (c.op) {
      case Op::Query: return KORegQueryValue(top, c.name, nullptr, b, size);
      case Op::QueryEx: return KORegQueryValueEx(top, c.name, nullptr, nullptr, b, size);
      case Op::DirectQuery: return KORegDirectQueryValue(full(c.name).c_str(), nullptr, b, size);
      // The data goes into a local buffer and is thrown away, since these rows test the name
      // buffer. The caller's dataSize must therefore not exceed the 16 bytes of data.
      case Op::EnumValue: return KORegEnumValue(top, index, b, size, nullptr, data, dataSize);
      case Op::EnumValueRaw: return KORegEnumValueRaw(top, index, b, size, nullptr, data, dataSize);
      case Op::EnumKey: return KORegEnumKey(top, index, b, size);
      case Op::EnumKeyRaw: return KORegEnumKeyRaw(top, index, b, size);
    }
    return 0;
  }
};

// Value order in the key: 0 "s", 1 "n", 2 "bin", 3 "none", 4 "_noID".
const SizeCase kSizeCases[] = {
    {"string cut to 2 bytes", Op::Query, "s", 2, true, 27006, 3, BYTES("a\0")},
    {"string fits 4 bytes", Op::Query, "s", 4, true, 0, 3, BYTES("abc\0")},
    {"Ex counts the terminator", Op::QueryEx, "s", 4, true, 0, 4, BYTES("abc\0")},
    {"Ex string one short", Op::QueryEx, "s", 3, true, 27006, 4, BYTES("ab\0")},
    {"Ex size only", Op::QueryEx, "s", 0, false, 27006, 4, UNCHECKED},
    {"long into 2 bytes writes nothing", Op::Query, "n", 2, true, 27006, 4, BYTES("??")},
    {"binary cut to 3 bytes", Op::Query, "bin", 3, true, 27006, 5, BYTES("\x01\x02\x03")},
    {"none has no data", Op::Query, "none", 4, true, 0, 0, BYTES("????")},
    {"empty name is _noID", Op::Query, "", 4, true, 0, 1, BYTES("x\0")},
    {"_noID by its stored name", Op::Query, "_noID", 4, true, 0, 1, BYTES("x\0")},
    {"missing value", Op::Query, "nope", 4, true, 27008, 4, UNCHECKED},
    {"direct counts the terminator", Op::DirectQuery, "s", 4, true, 0, 4, BYTES("abc\0")},
    {"enum name length without terminator", Op::EnumValue, "0", 2, true, 0, 1, BYTES("s\0")},
    {"enum name one short", Op::EnumValue, "0", 1, true, 27006, 2, BYTES("\0")},
    {"enum without name buffer", Op::EnumValue, "0", 4, false, 27017, 4, UNCHECKED},
    {"enum raw counts the terminator", Op::EnumValueRaw, "0", 2, true, 0, 2, BYTES("s\0")},
    {"enum raw measures without buffer", Op::EnumValueRaw, "2", 0, false, 0, 4, UNCHECKED},
    {"enum shows _noID empty", Op::EnumValue, "4", 4, true, 0, 0, BYTES("\0")},
    {"enum past the end", Op::EnumValue, "5", 4, true, 27005, 4, UNCHECKED},
    {"key name one short", Op::EnumKey, "0", 2, true, 27006, 3, BYTES("a\0")},
    {"key name fits", Op::EnumKey, "0", 3, true, 0, 2, BYTES("ab\0")},
    {"key name without buffer", Op::EnumKey, "0", 3, false, 27017, 3, UNCHECKED},
    {"raw key name counts the terminator", Op::EnumKeyRaw, "0", 3, true, 0, 3, BYTES("ab\0")},
    {"raw key name measures without buffer", Op::EnumKeyRaw, "0", 0, false, 0, 3, UNCHECKED},
    {"key past the end", Op::EnumKey, "1", 3, true, 27005, 3, UNCHECKED},
};

TEST_F(KoregSizes, SizeRulesOfEveryReadingCall) {
  for (const SizeCase& c : kSizeCases) {
    char buffer[16];
    memset(buffer, '?', sizeof(buffer));
    // The calls use one variable for both directions, capacity on entry and size on return, so it
    // is loaded anew for each row.
    uint32_t size = c.capacity;
    uint32_t dataSize = 16;
    EXPECT_EQ(c.status, run(c, buffer, &size, &dataSize)) << c.label;
    EXPECT_EQ(c.size, size) << c.label;
    if (c.contents) {
      // Compares bytes, not strings, because the expected contents include terminators and binary
      // data.
      EXPECT_EQ(0, memcmp(c.contents, buffer, c.contentsLength)) << c.label;
    }
    if (c.buffer && c.capacity < sizeof(buffer)) {
      // Looks at the first byte behind the stated capacity, for capacity 2 at buffer[2]. The array
      // is larger than any capacity in the table, so that byte exists.
      EXPECT_EQ('?', buffer[c.capacity]) << c.label << ": wrote past the capacity";
    }
  }
}

TEST_F(KoregSizes, EnumeratedDataSizesFollowTheirCall) {
  char name[8];
  char data[8];
  uint32_t nameLength = sizeof(name);
  uint32_t dataSize = sizeof(data);
  KORegValueType type = 0;
  ASSERT_EQ(0, KORegEnumValue(top, 0, name, &nameLength, &type, data, &dataSize));
  EXPECT_EQ(KOREG_TYPE_STRING, type);
  EXPECT_EQ(3u, dataSize) << "a string's size without terminator";
  // The previous call replaced both sizes with its results, so each call needs its capacities set
  // again.
  nameLength = sizeof(name);
  dataSize = sizeof(data);
  ASSERT_EQ(0, KORegEnumValueRaw(top, 0, name, &nameLength, &type, data, &dataSize));
  EXPECT_EQ(4u, dataSize);
  nameLength = sizeof(name);
  // An arbitrary number that matches no stored size, so its survival shows that the call did not
  // touch it.
  dataSize = 77;
  ASSERT_EQ(0, KORegEnumValue(top, 1, name, &nameLength, &type, nullptr, &dataSize));
  EXPECT_EQ(77u, dataSize) << "no data buffer: the size is not looked at";
  nameLength = sizeof(name);
  dataSize = 2;
  // Position 2 is "bin" with 5 bytes of data, too many for a capacity of 2. The name itself fits,
  // but because the call fails its length stays at 4, terminator included, where a success would
  // report 3.
  EXPECT_EQ(27006, KORegEnumValue(top, 2, name, &nameLength, &type, data, &dataSize));
  EXPECT_EQ(5u, dataSize);
  EXPECT_EQ(4u, nameLength) << "failures come back unadjusted";
}

TEST_F(KoregTest, SetValueRules) {
  const int32_t port = 502;
  ASSERT_EQ(0, KORegSetValue(top, "Port", 0, KOREG_TYPE_LONG, &port, 4));
  // The first set fixes the type of a value. The refused one must leave type and number alone,
  // which the query below confirms.
  EXPECT_EQ(27013, KORegSetValue(top, "Port", 0, KOREG_TYPE_STRING, "502", 0));
  int32_t read = 0;
  uint32_t size = 4;
  KORegValueType type = 0;
  ASSERT_EQ(0, KORegQueryValue(top, "Port", &type, &read, &size));
  EXPECT_EQ(KOREG_TYPE_LONG, type);
  EXPECT_EQ(502, read);
  EXPECT_EQ(27017, KORegSetValue(top, "x", 0, KOREG_TYPE_LONG, nullptr, 4));
  // 3 is not one of the accepted types. The missing value checked next proves that neither refused
  // set left an empty entry behind.
  EXPECT_EQ(27009, KORegSetValue(top, "x", 0, 3, &port, 4));
  EXPECT_EQ(27008, KORegQueryValue(top, "x", nullptr, nullptr, nullptr)) << "nothing stored by a refused set";
  EXPECT_EQ(27007, KORegSetValue(0, "x", 0, KOREG_TYPE_LONG, &port, 4));
  EXPECT_EQ(27007, KORegQueryValue(0, "x", nullptr, nullptr, nullptr));

  const int32_t yes = 9;
  // Any nonzero number is stored as 1 for a BOOL, so the 9 is read back as 1.
  ASSERT_EQ(0, KORegSetValue(top, "On", 0x80, KOREG_TYPE_BOOL, &yes, 4));
  uint32_t flags = 0;
  size = 4;
  ASSERT_EQ(0, KORegQueryValueEx(top, "On", &flags, &type, &read, &size));
  EXPECT_EQ(1, read);
  EXPECT_EQ(0x80u, flags) << "flags other than NV are kept as given";
  EXPECT_EQ(27008, KORegDeleteValue(top, "nope"));
  EXPECT_EQ(0, KORegDeleteValue(top, "On"));
  EXPECT_EQ(27008, KORegQueryValue(top, "On", nullptr, nullptr, nullptr));
}

// A set whose allocation fails must change nothing, neither data nor flags. The new data has to be
// allocated before the old is released for that to hold.
TEST_F(KoregTest, FailedBinarySetKeepsTheOldValue) {
  const uint8_t old[] = {9, 8};
  ASSERT_EQ(0, KORegSetValue(top, "blob", 1, KOREG_TYPE_BINARY, old, 2));
  // The heap of a 32-bit process never grants this much.
  EXPECT_EQ(27011, KORegSetValue(top, "blob", 0, KOREG_TYPE_BINARY, old, 0xFFFFFF00u));
  uint8_t read[4] = {};
  uint32_t size = sizeof(read);
  uint32_t flags = 0;
  ASSERT_EQ(0, KORegQueryValueEx(top, "blob", &flags, nullptr, read, &size));
  EXPECT_EQ(2u, size);
  EXPECT_EQ(8, read[1]);
  EXPECT_EQ(1u, flags);
}

TEST_F(KoregTest, KeyNames) {
  EXPECT_STREQ("KOREG_ROOT", KORegKeyNameRef(KOREG_ROOT));
  EXPECT_STREQ(name_.c_str(), KORegKeyNameRef(top));
  EXPECT_EQ(nullptr, KORegKeyNameRef(0));
  // The root has a readable name but cannot be closed, and gives the same status as the null
  // handle.
  EXPECT_EQ(27007, KORegCloseKey(KOREG_ROOT));
  EXPECT_EQ(27007, KORegCloseKey(0));
  KORegHandle sub = 0;
  EXPECT_EQ(27001, KORegCreateKey(top, nullptr, 0, &sub, nullptr));
  // Refused for want of a place to put the handle. The two checks after it show that no key "k"
  // was created on the way.
  EXPECT_EQ(27017, KORegCreateKey(top, "k", 0, nullptr, nullptr));
  EXPECT_EQ(27003, KORegOpenKey(top, "k", &sub));
  EXPECT_EQ(27003, KORegDeleteKey(top, "k"));
}

}  // namespace
