#pragma once
// The boot's start-up reason table: the display code that tells the front
// end which kind of start this is.
#include <stdint.h>

// The display code of `bootMode` (warm restart 4, cold restart 5, reset 6,
// error 7, diagnosis 8); 0 for a boot mode outside the table.
uint32_t bootStartupReasonDisplayCode(uint8_t bootMode);
