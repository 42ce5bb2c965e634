/*
 * Both directions pass through one 40-bit value held in a uint64_t, and kWidth drives the
 * unpacking and the packing loop alike. The field arrays must therefore keep the order of that
 * table, or the two functions stop being inverse.
 */
#include "kernel/base/kodsv.h"

#include <string.h>

namespace {

// Widths in bit order: year offset, month, day, hour, minute, second, hundredths.
constexpr int kWidth[7] = {7, 4, 5, 5, 6, 6, 7};
// The widths must use up all 40 bits, so that the shift in DSV_pack2rtk ends at 0 on the last
// field.
static_assert(7 + 4 + 5 + 5 + 6 + 6 + 7 == 8 * DSV_PACKED_SIZE);

}  // namespace

uint16_t DSV_pack2rtk(const uint8_t* packed, RtkRtcTime* time) {
  if (!packed || !time) return 0;
  uint64_t bits = 0;
  for (int i = 0; i < DSV_PACKED_SIZE; ++i) bits = (bits << 8) | packed[i];
  unsigned field[7];
  int shift = 8 * DSV_PACKED_SIZE;
  for (int i = 0; i < 7; ++i) {
    // The year is read at shift 33, the month at 29, the hundredths at 0.
    shift -= kWidth[i];
    field[i] = static_cast<unsigned>(bits >> shift) & ((1u << kWidth[i]) - 1);
  }
  memset(time, 0, sizeof *time);
  // 89 gives 2089, 90 gives 1990.
  time->year = static_cast<uint16_t>(field[0] + (field[0] < 90 ? 2000 : 1900));
  time->month = static_cast<uint8_t>(field[1]);
  time->day = static_cast<uint8_t>(field[2]);
  time->hour = static_cast<uint8_t>(field[3]);
  time->minute = static_cast<uint8_t>(field[4]);
  time->second = static_cast<uint8_t>(field[5]);
  time->millisecond = static_cast<uint16_t>(field[6] * 10);
  return time->year;
}

void DSV_rtk2pack(const RtkRtcTime* time, uint8_t* packed) {
  if (!time || !packed) return;
  // Unsigned, so that years before 2000 wrap and fall to the 1900 base.
  unsigned offset = static_cast<uint16_t>(time->year - 2000);
  // 1995 wraps to 65531 and becomes 95; 2024 stays 24.
  if (offset >= 90) offset = static_cast<uint16_t>(time->year - 1900);
  const unsigned field[7] = {offset,       time->month,  time->day, time->hour, time->minute,
                             time->second, time->millisecond / 10u};
  uint64_t bits = 0;
  for (int i = 0; i < 7; ++i) bits = (bits << kWidth[i]) | (field[i] & ((1u << kWidth[i]) - 1));
  for (int i = 0; i < DSV_PACKED_SIZE; ++i) packed[i] = static_cast<uint8_t>(bits >> (8 * (DSV_PACKED_SIZE - 1 - i)));
}
