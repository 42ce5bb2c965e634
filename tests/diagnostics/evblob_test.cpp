/*
 * Pins the byte form of event blobs from both sides: the adders are checked against fixed bytes,
 * and the decoder is fed hand-written arrays, so that a mistake shared by writer and reader cannot
 * hide. A blob is a run of tagged elements closed by the byte 0xFF, which counts towards the size.
 * Blobs live in memory of their own that grows, in a caller's buffer that does not, or wholly
 * inside a given area. What either create function returns goes back through evblobDestroy, and a
 * decoded list through evblobReleaseArgumentList.
 */
#include "diagnostics/eventlog/evblob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Takes the end byte along, because evblobGetSize counts it; a fresh blob gives one byte, not
// none.
std::vector<uint8_t> bytesOf(const EvBlob* blob) {
  return std::vector<uint8_t>(evblobGetAddress(blob), evblobGetAddress(blob) + evblobGetSize(blob));
}

TEST(Evblob, GoldenBytesOfEveryAdder) {
  const struct {
    const char* what;
    std::function<int(EvBlob*)> add;
    // Whole contents, end byte included. In the quantity rows 23 counts the bytes after the tag: 2
    // for the length itself, 2 for the type 0x8402, 9 for the tagged double, 5 for the unit id and
    // 5 for the table key.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"false", [](EvBlob* b) { return evblobAddBool(b, 0); }, {0x60, 0xFF}},
      {"true", [](EvBlob* b) { return evblobAddBool(b, 5); }, {0x61, 0xFF}},
      {"uint8", [](EvBlob* b) { return evblobAddUint8(b, 0xAB); }, {0x40, 0xAB, 0xFF}},
      {"int8", [](EvBlob* b) { return evblobAddInt8(b, -2); }, {0x41, 0xFE, 0xFF}},
      {"uint16", [](EvBlob* b) { return evblobAddUint16(b, 0x1234); }, {0x42, 0x34, 0x12, 0xFF}},
      {"int16", [](EvBlob* b) { return evblobAddInt16(b, -2); }, {0x43, 0xFE, 0xFF, 0xFF}},
      {"uint32", [](EvBlob* b) { return evblobAddUint32(b, 0x12345678); }, {0x44, 0x78, 0x56, 0x34, 0x12, 0xFF}},
      {"int32", [](EvBlob* b) { return evblobAddInt32(b, -1); }, {0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"uint64", [](EvBlob* b) { return evblobAddUint64(b, 0x0102030405060708ull); },
       {0x46, 8, 7, 6, 5, 4, 3, 2, 1, 0xFF}},
      {"int64", [](EvBlob* b) { return evblobAddInt64(b, -2); }, {0x47, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"char", [](EvBlob* b) { return evblobAddChar(b, 'x'); }, {0x50, 'x', 0xFF}},
      {"float", [](EvBlob* b) { return evblobAddFloat(b, 1.0f); }, {0x5C, 0, 0, 0x80, 0x3F, 0xFF}},
      {"double", [](EvBlob* b) { return evblobAddDouble(b, 1.0); }, {0x5E, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xFF}},
      {"pointer", [](EvBlob* b) { return evblobAddPtr(b, reinterpret_cast<void*>(0x11223344)); },
       {0x64, 0x44, 0x33, 0x22, 0x11, 0xFF}},
      {"string", [](EvBlob* b) { return evblobAddString(b, "ab"); }, {0x21, 'a', 'b', 0, 0xFF}},
      {"null string", [](EvBlob* b) { return evblobAddString(b, nullptr); }, {0x21, 0, 0xFF}},
      {"quantity without table",
       [](EvBlob* b) { return evblobAddQuantity(b, 2.5, 7, nullptr); },
       {0xE4, 23, 0, 0x02, 0x84, 0x5E, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 0x45, 7, 0, 0, 0, 0x44, 0xE7, 0x2B, 0x10, 0xBF,
        0xFF}},
      // CRC-32 of "123456789" is the standard check value 0xCBF43926.
      {"quantity with table",
       [](EvBlob* b) { return evblobAddQuantity(b, -1.0, -1, "123456789"); },
       {0xE4, 23, 0, 0x02, 0x84, 0x5E, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x26, 0x39,
        0xF4, 0xCB, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Four bytes hold a bool or a uint8 with the end byte, but a uint32 needs six, so the longer
    // rows also check that growing keeps the contents right.
    EvBlob* blob = evblobCreate(nullptr, 4, EVBLOB_FORMAT);
    ASSERT_NE(blob, nullptr);
    ASSERT_TRUE(c.add(blob));
    EXPECT_EQ(bytesOf(blob), c.bytes);
    EXPECT_EQ(blob->count, 1u);
    // Works the size out again from the bytes alone, so it must agree with the size the blob
    // keeps.
    EXPECT_EQ(evblobGetSizeByBuffer(evblobGetAddress(blob), evblobGetSize(blob)), c.bytes.size());
    evblobDestroy(blob);
  }
}

TEST(Evblob, NewBlobIsTheEndByteAndCreationRefusesBadArguments) {
  EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(bytesOf(blob), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(blob->count, 0u);
  // An initial size of 0 selects the default step of 32.
  EXPECT_EQ(evblobGetGrowStep(blob), 32u);
  EXPECT_EQ(evblobGetFormat(blob), 2u);
  evblobDestroy(blob);
  evblobDestroy(nullptr);
  uint8_t buffer[64];
  EXPECT_EQ(evblobCreate(nullptr, 0, 1), nullptr);
  // With a caller's buffer 0 is a real size, which leaves no room even for the end byte.
  EXPECT_EQ(evblobCreate(buffer, 0, EVBLOB_FORMAT), nullptr);
  EXPECT_EQ(evblobCreateToBuffer(nullptr, 64, EVBLOB_FORMAT), nullptr);
  // The EvBlob itself has to fit into the area too, so 24 bytes are refused although an empty blob
  // has one byte of data.
  EXPECT_EQ(evblobCreateToBuffer(buffer, 24, EVBLOB_FORMAT), nullptr);
  EXPECT_EQ(evblobCreateToBuffer(buffer, 64, 3), nullptr);
}

TEST(Evblob, OwnedBufferGrowsAndCallersBufferRefusesWithoutChange) {
  EvBlob* grown = evblobCreate(nullptr, 4, EVBLOB_FORMAT);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(evblobAddUint32(grown, uint32_t(i)));
  // Twenty elements of a tag and 4 bytes make 100, and the end byte makes 101.
  EXPECT_EQ(evblobGetSize(grown), 101u);
  EXPECT_GE(evblobGetCapacity(grown), 101u);
  EXPECT_EQ(evblobGetAddress(grown)[100], 0xFF);
  ASSERT_TRUE(evblobClear(grown));
  EXPECT_EQ(evblobGetSize(grown), 1u);
  // Clearing goes back to the initial 4 bytes instead of keeping the grown buffer.
  EXPECT_EQ(evblobGetCapacity(grown), 4u);
  evblobDestroy(grown);

  // Room for exactly one uint32: tag, 4 value bytes, end byte. A bool would need a seventh byte,
  // and the refusal must leave both the bytes and the count as they were.
  uint8_t buffer[6];
  EvBlob* fixed = evblobCreate(buffer, sizeof buffer, EVBLOB_FORMAT);
  ASSERT_TRUE(evblobAddUint32(fixed, 1));
  const std::vector<uint8_t> before = bytesOf(fixed);
  EXPECT_FALSE(evblobAddBool(fixed, 1));
  EXPECT_EQ(bytesOf(fixed), before);
  EXPECT_EQ(fixed->count, 1u);
  evblobDestroy(fixed);

  alignas(4) uint8_t area[40];
  // The odd start forces creation to look for an aligned place for the EvBlob. The data begins at
  // the first byte of the area, so the struct lies behind it and must end by area + 31, where the
  // 30 bytes end.
  EvBlob* inside = evblobCreateToBuffer(area + 1, 30, EVBLOB_FORMAT);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(inside) % alignof(EvBlob), 0u);
  EXPECT_LE(reinterpret_cast<uint8_t*>(inside) + sizeof(EvBlob), area + 31);
  EXPECT_EQ(evblobGetAddress(inside), area + 1);
  EXPECT_TRUE(evblobAddUint8(inside, 1));
  // A quantity takes 24 bytes, more than the EvBlob leaves free in this area.
  EXPECT_FALSE(evblobAddQuantity(inside, 1, 1, nullptr));
  evblobDestroy(inside);
}

TEST(Evblob, DecodesValuesToFormatterArguments) {
  // Adding 8 to an integer tag or 1 to the float tag gives the big-endian form: 0x42 becomes 0x4A,
  // 0x47 becomes 0x4F and 0x5C becomes 0x5D.
  const uint8_t buffer[] = {0x00,                          // empty text
                            0x21, 'h', 'i', 0,             // text kind 2
                            0x12, 'a', 0, 'b', 0,          // two strings of kind 1
                            0x41, 0xFE,                    // int8 -2
                            0x43, 0x00, 0x80,              // int16 -32768
                            0x4A, 0x12, 0x34,              // big-endian uint16
                            0x44, 0x78, 0x56, 0x34, 0x12,  // uint32
                            0x4F, 0, 0, 0, 0, 0, 0, 0, 5,  // big-endian int64 5
                            0x5D, 0x3F, 0x80, 0, 0,        // big-endian float 1.0
                            0xE4, 6, 0, 0x34, 0x92, 9, 9,  // structured, type 0x9234
                            0xFF};
  uint32_t count = 0;
  EvblobArg* list = evblobDecode(buffer, sizeof buffer, EVBLOB_FORMAT, &count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 10u);
  EXPECT_EQ(list[0].type, EVBLOB_ARG_TEXT0);
  EXPECT_EQ(list[0].size, 0u);
  EXPECT_EQ(list[1].type, EVBLOB_ARG_TEXT2);
  EXPECT_STREQ(reinterpret_cast<const char*>(list[1].value), "hi");
  EXPECT_EQ(list[2].type, EVBLOB_ARG_TEXT1);
  EXPECT_EQ(list[2].size, 4u);
  EXPECT_EQ(list[3].type, EVBLOB_ARG_INT);
  // Integers of up to 32 bits sit in the value itself, sign-extended.
  EXPECT_EQ(list[3].value, uint32_t(-2));
  EXPECT_EQ(list[4].value, uint32_t(-32768));
  EXPECT_EQ(list[5].type, EVBLOB_ARG_UINT);
  EXPECT_EQ(list[5].value, 0x1234u);
  EXPECT_EQ(list[6].value, 0x12345678u);
  int64_t wide;
  // Here the value is a pointer. The bytes behind it are in host order while the const buffer
  // stays big-endian, so they cannot be the buffer's own.
  std::memcpy(&wide, reinterpret_cast<const void*>(list[7].value), 8);
  EXPECT_EQ(wide, 5);
  EXPECT_EQ(list[8].type, EVBLOB_ARG_REAL);
  float real;
  std::memcpy(&real, reinterpret_cast<const void*>(list[8].value), 4);
  EXPECT_EQ(real, 1.0f);
  EXPECT_EQ(list[9].type, 0x9234u);
  EXPECT_EQ(list[9].size, 6u);
  // One entry past the count has type 0 and ends the list for readers that do not know the count.
  EXPECT_EQ(list[10].type, 0u);
  evblobReleaseArgumentList(EVBLOB_FORMAT, list);
}

TEST(Evblob, InvalidElementsEndTheListAndNothingIsReadPastTheLength) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // The two differ for a boolean or a pointer: neither becomes an argument, so the list ends,
    // yet both are well-formed, so the size runs on to the end byte and gives 5 and 11. A cut or
    // unknown element stops both and leaves the 2 bytes before it.
    uint32_t count, sizeByBuffer;
  } cases[] = {
      {"boolean before a string", {0x61, 0x21, 'a', 0, 0xFF}, 0, 5},
      {"pointer", {0x44, 1, 2, 3, 4, 0x64, 1, 2, 3, 4, 0xFF}, 1, 11},
      {"string without its zero", {0x40, 1, 0x21, 'a', 'b'}, 1, 2},
      {"integer cut by the length", {0x40, 1, 0x44, 1, 2}, 1, 2},
      {"structured longer than the buffer", {0xE4, 200, 0, 1, 0x84}, 0, 0},
      {"unknown tag", {0x40, 1, 0x30, 0xFF}, 1, 2},
      {"structured without the copy bit", {0x40, 1, 0xE4, 4, 0, 0x34, 0x12, 0xFF}, 1, 2},
      {"no end byte", {0x40, 1}, 1, 2},
      {"empty", {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size heap copy, so that a read past it is caught.
    std::vector<uint8_t> bytes(c.bytes);
    // A value no row expects, so that a count left unset shows.
    uint32_t count = 99;
    EvblobArg* list = evblobDecode(bytes.data(), uint32_t(bytes.size()), EVBLOB_FORMAT, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, c.count);
    // Even a list without arguments is allocated and carries its closing entry.
    EXPECT_EQ(list[count].type, 0u);
    evblobReleaseArgumentList(EVBLOB_FORMAT, list);
    EXPECT_EQ(evblobGetSizeByBuffer(bytes.data(), uint32_t(bytes.size())), c.sizeByBuffer);
  }
}

TEST(Evblob, OnlyFormatTwoDecodes) {
  const uint8_t buffer[] = {0x40, 1, 0xFF};
  uint32_t count = 7;
  EXPECT_EQ(evblobDecode(buffer, sizeof buffer, 3, &count), nullptr);
  // A refused format also resets the count, so a caller looping up to it does nothing.
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(evblobIsDecodeable(2));
  EXPECT_FALSE(evblobIsDecodeable(0));
  EXPECT_FALSE(evblobIsDecodeable(3));
  evblobReleaseArgumentList(3, nullptr);
}

}  // namespace
