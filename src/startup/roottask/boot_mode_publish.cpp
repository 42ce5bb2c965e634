#include "startup/roottask/boot_mode_publish.h"

#include <atomic>

#include "kernel/rtk_time_shared.h"
#include "kernel/sysstate.h"

void bootPublishMode(uint8_t bootMode) {
  static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0))->bootMode = bootMode;
  // The loader reads the word from its own process; without an attached
  // record (a runtime inside a test) there is nobody to tell.
  if (RtkTimeShared* record = RtkGetTimeShared()) {
    auto* word = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(record) + RTK_TIME_SHARED_BOOT_MODE_OFFSET);
    std::atomic_ref<uint32_t>(*word).store(bootMode, std::memory_order_release);
  }
}
