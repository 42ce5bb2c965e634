/*
 * Checks the conversion between a broken-down time and its five-byte packed form. `at` builds a
 * time, `roundTrip` packs and unpacks it, and `expectSame` compares the fields that survive.
 * Weekday and microsecond are not among them and come back as 0, and milliseconds are cut to
 * hundredths.
 */
#include "kernel/base/kodsv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/test_seed.h"

namespace {

RtkRtcTime at(int year, int month, int day, int hour, int minute, int second, int ms) {
  RtkRtcTime t{};
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second);
  t.millisecond = static_cast<uint16_t>(ms);
  return t;
}

RtkRtcTime roundTrip(const RtkRtcTime& t) {
  uint8_t packed[DSV_PACKED_SIZE];
  DSV_rtk2pack(&t, packed);
  RtkRtcTime back;
  // Fills the target with a pattern so that a field the unpacking leaves unwritten shows up as a
  // wrong value. The return value has to repeat the year.
  memset(&back, 0xEE, sizeof back);
  EXPECT_EQ(DSV_pack2rtk(packed, &back), back.year);
  EXPECT_EQ(0, back.weekday);
  EXPECT_EQ(0, back.microsecond);
  return back;
}

void expectSame(const RtkRtcTime& a, const RtkRtcTime& b) {
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.month, b.month);
  EXPECT_EQ(a.day, b.day);
  EXPECT_EQ(a.hour, b.hour);
  EXPECT_EQ(a.minute, b.minute);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(a.millisecond, b.millisecond);
}

TEST(PackedTime, KnownBytes) {
  // 2024-06-15 13:45:30.12: offset 24, month 6, day 15, 13, 45, 30, 12.
  RtkRtcTime t = at(2024, 6, 15, 13, 45, 30, 120);
  uint8_t packed[DSV_PACKED_SIZE];
  DSV_rtk2pack(&t, packed);
  // The fields lie from the highest bit down in 7, 4, 5, 5, 6, 6 and 7 bits, 40 in all. Year 24,
  // month 6 and day 15 are 0011000 0110 01111, which is 30 CF; hour, minute, second and hundredths
  // fill the other three bytes.
  const uint8_t expected[DSV_PACKED_SIZE] = {0x30, 0xCF, 0x6D, 0xAF, 0x0C};
  EXPECT_EQ(0, memcmp(expected, packed, sizeof packed));
  expectSame(t, roundTrip(t));
}

TEST(PackedTime, YearLimits) {
  // Offsets from 90 to 99 read back as 1990 to 1999 and lower ones as 2000 to 2089. Years outside
  // that window change: 1985 becomes 2085, and 2090 becomes 2062, since seven bits keep 62 of the
  // 190 years since 1900.
  const struct {
    int year, back;
  } cases[] = {{1990, 1990}, {1995, 1995}, {1999, 1999}, {2000, 2000},
               {2089, 2089}, {1985, 2085}, {2090, 2062}, {1989, 2089}};
  for (auto c : cases) EXPECT_EQ(c.back, roundTrip(at(c.year, 1, 1, 0, 0, 0, 0)).year) << c.year;
}

TEST(PackedTime, FieldLimitsAndRandomTimesRoundTrip) {
  expectSame(at(1990, 1, 1, 0, 0, 0, 0), roundTrip(at(1990, 1, 1, 0, 0, 0, 0)));
  expectSame(at(2089, 12, 31, 23, 59, 59, 990), roundTrip(at(2089, 12, 31, 23, 59, 59, 990)));
  std::mt19937 rng(testsupport::testSeed(5));
  for (int i = 0; i < 500; ++i) {
    // Days run to 31 in every month, so dates such as February 31 occur; packing treats fields as
    // plain numbers. Milliseconds are multiples of ten because finer values would not survive.
    RtkRtcTime t = at(1990 + static_cast<int>(rng() % 100), 1 + rng() % 12, 1 + rng() % 31, rng() % 24,
                      rng() % 60, rng() % 60, 10 * static_cast<int>(rng() % 100));
    expectSame(t, roundTrip(t));
  }
  // Only hundredths are kept.
  EXPECT_EQ(120, roundTrip(at(2024, 6, 15, 13, 45, 30, 129)).millisecond);
}

TEST(PackedTime, OutOfRangeFieldsStayInTheirBits) {
  RtkRtcTime t = at(2024, 6, 15, 13, 45, 30, 120);
  t.month = 0xFF;  // only its four bits are kept
  RtkRtcTime back = roundTrip(t);
  // 0xFF keeps 15 in its four bits, and the year and day on either side must not pick up the rest.
  EXPECT_EQ(15, back.month);
  EXPECT_EQ(2024, back.year);
  EXPECT_EQ(15, back.day);
}

TEST(PackedTime, NullArguments) {
  uint8_t packed[DSV_PACKED_SIZE] = {};
  RtkRtcTime t{};
  // A failed unpack answers 0 in place of the year, and a failed pack leaves the zeroed buffer as
  // it was.
  EXPECT_EQ(0, DSV_pack2rtk(nullptr, &t));
  EXPECT_EQ(0, DSV_pack2rtk(packed, nullptr));
  DSV_rtk2pack(nullptr, packed);
  DSV_rtk2pack(&t, nullptr);
  for (uint8_t b : packed) EXPECT_EQ(0, b);
}

}  // namespace
