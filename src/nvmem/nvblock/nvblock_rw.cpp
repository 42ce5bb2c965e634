// Reading and writing blocks: the RAM copy when there is one, else the
// data object; and the transaction bracket around several device writes.
#include <cstring>

#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock_int.h"

namespace {

// Serves reads and writes from the RAM copy when the block has one and through the device
// otherwise; both ways return the byte count, or -1 on failure. A write to the RAM copy does not
// reach the device here. NvBlockDelete and NvDeviceDeleteData start and finish a device
// transaction around such writes.
uint32_t boundedLength(const NvBlock* b, uint32_t offset, uint32_t length) {
  if (offset >= b->size) return 0;
  // Compares with the rest of the block, since offset + length could overflow. Size 100, offset 90
  // and length 20 give 10.
  return length < b->size - offset ? length : b->size - offset;
}

bool acceptedOrUnsupported(uint16_t status) { return status == 0 || status == NV_DEV_NOT_SUPPORTED; }

}  // namespace

extern "C" {

int32_t NvRead(NvBlock* b, void* destination, uint32_t offset, uint32_t length, uint32_t fromDevice) {
  if (!b || !destination) return -1;
  if (!fromDevice && b->data) {
    uint32_t n = boundedLength(b, offset, length);
    memcpy(destination, static_cast<char*>(b->data) + offset, n);
    return static_cast<int32_t>(n);
  }
  uint32_t count = 0;
  return nvDeviceRead(b, destination, offset, length, &count) == 0 ? static_cast<int32_t>(count) : -1;
}

int32_t NvWrite(NvBlock* b, const void* source, uint32_t offset, uint32_t length) {
  if (!b || !source) return -1;
  if (b->data) {
    uint32_t n = boundedLength(b, offset, length);
    memcpy(static_cast<char*>(b->data) + offset, source, n);
    return static_cast<int32_t>(n);
  }
  uint32_t count = 0;
  return nvDeviceWrite(b, source, offset, length, &count) == 0 ? static_cast<int32_t>(count) : -1;
}

bool NvBlockDelete(NvBlock* b) {
  if (!b || nvAcquireHandle(b) != 0) return false;
  // On success the handle stays acquired, so the writes in between cannot close it;
  // NvDeviceDeleteData must follow to release it. A device without transactions is accepted too.
  if (acceptedOrUnsupported(nvControl(b, DMIOCTL_NV_TRANSACTION_START, nullptr, 0, nullptr, 0))) return true;
  nvReleaseHandle(b, false);
  return false;
}

bool NvDeviceDeleteData(NvBlock* b) {
  if (!b || !b->handle) return false;
  uint16_t status = nvControl(b, DMIOCTL_NV_TRANSACTION_FINISH, nullptr, 0, nullptr, 0);
  nvReleaseHandle(b, false);
  return acceptedOrUnsupported(status);
}

}  // extern "C"
