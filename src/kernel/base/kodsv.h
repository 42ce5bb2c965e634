#pragma once
// Packed date and time: the 5-byte time stamp of module headers, the
// network service layer and the diagnostics. Stateless.
//
// Packed time (5 bytes, big-endian bit string, most significant bit first):
//   bits   field                   value
//   0-6    year offset             year - 2000 below 90, else year - 1900
//                                  (so years 1990-2089 round-trip)
//   7-10   month                   1-12
//   11-15  day                     1-31
//   16-20  hour                    0-23
//   21-26  minute                  0-59
//   27-32  second                  0-59
//   33-39  hundredths of a second  0-99
#include <stdint.h>

#include "kernel/rtk_time.h"

#define DSV_PACKED_SIZE 5

#ifdef __cplusplus
extern "C" {
#endif

// Fills year to millisecond (hundredths * 10); weekday and microsecond 0.
// Answers the year (0 for null arguments).
uint16_t DSV_pack2rtk(const uint8_t* packed, RtkRtcTime* time);
// Packs the fields, milliseconds / 10. Fields are not range-checked: each
// is cut to its width, so a bad value never spills into its neighbours.
void DSV_rtk2pack(const RtkRtcTime* time, uint8_t* packed);

#ifdef __cplusplus
}
#endif
