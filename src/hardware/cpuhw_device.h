#pragma once
// One control call on one item of "CPUHW".
#include <stdint.h>

#include "dd_io/dm.h"

// Opens the item, calls `code`, closes. *controlStatus (when given) gets
// the control's status; the result is the open's status, else the close's.
DmStatus cpuhwControl(const char* item, uint32_t code, const void* in, uint32_t inLength, void* out,
                      uint32_t outLength, DmStatus* controlStatus);
