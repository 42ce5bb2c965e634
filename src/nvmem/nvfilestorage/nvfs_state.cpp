/*
 * Holds the state as one atomic name pointer, which a reader takes without a lock.
 */
#include "nvmem/nvfilestorage/nvfs_state.h"

#include <atomic>

static std::atomic<const char*> stateName{"nvFileOperatingStateDefault"};

void nvFileSetOperatingState(NvFileOperatingState state) {
  static constexpr const char* kNames[] = {"nvFileOperatingStateDefault", "nvFileOperatingStateCheckAndRepair",
                                           nullptr};
  // A value beyond the table gives null.
  stateName = state <= NVFILE_STATE_NONE ? kNames[state] : nullptr;
}

const char* nvFileOperatingStateName(void) { return stateName; }
