#pragma once
// The operating state of the NV file storage, whose name is the debug-log
// component of its driver, file abstraction and check: normal operation,
// the start-up check and repair, or none after a failed start.
enum NvFileOperatingState {
  NVFILE_STATE_DEFAULT = 0,
  NVFILE_STATE_CHECK_AND_REPAIR = 1,
  NVFILE_STATE_NONE = 2,
};

void nvFileSetOperatingState(NvFileOperatingState state);
// "nvFileOperatingStateDefault", "nvFileOperatingStateCheckAndRepair", or
// null (no lines) after a failed start.
const char* nvFileOperatingStateName(void);
