// What the NV block layer needs of the module layer: the lock under which
// module images change ("NmiCritSec") and the image checksum test.
#include "kernel/rtk_lock.h"
#include "nvmem/nvblock/nvblock.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_handle_int.h"
#include "startup/module/mo_safe_write.h"

namespace {

void lockImages() { RtkEnterCriticalSection(moSafeWriteLock()); }
void unlockImages() { RtkLeaveCriticalSection(moSafeWriteLock()); }

bool imageChecksumOk(void* image) {
  uint8_t ok = 0;
  return MO_chk_checksum(image, 0, &ok) == 0 && ok;
}

}  // namespace

void moInstallNvHooks() {
  NvBlockHooks hooks{};
  hooks.lockImages = lockImages;
  hooks.unlockImages = unlockImages;
  hooks.imageChecksumOk = imageChecksumOk;
  NvSetBlockHooks(&hooks);
}
