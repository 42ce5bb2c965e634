#pragma once
// The hardware library's control names (given by "/NAME=" at open) and
// their control indexes; several names share a control.
#include <stdint.h>

inline constexpr uint32_t kDdNtHwControlCount = 53;
inline constexpr uint32_t kDdNtHwControlNameMax = 31;

enum : uint32_t {
  DDNTHW_CTL_MODE = 1,
  DDNTHW_CTL_DISPLAY = 10,
  DDNTHW_CTL_CF1 = 19,
};

// The control index of a name (case-sensitive); -1 for an unknown name.
int32_t ddnthwControlIndex(const char* name);
// Ioctl 5378: the simulated value of a control; false when the control
// has none.
bool ddnthwControlValue(uint32_t index, uint32_t* value);
