/*
 * Tells whether the partition holding a path has enough free bytes; an unknown or unreadable
 * partition counts as no.
 */
#include "kernel/fdisk.h"
#include "nvmem/fdisk_services.h"

extern "C" bool fsCheckFreeSpace(const char* path, uint32_t neededLow, uint32_t neededHigh) {
  char root[16];
  FdiskPartitionInfo info{};
  if (!fdiskCopyPartitionPath(path, root, sizeof root) || fdiskQueryPartition(root, &info) != 0) return false;
  uint64_t needed = (uint64_t(neededHigh) << 32) | neededLow;
  // Multiplied in 64 bits: 8388608 free sectors of 512 bytes are 4294967296, one more than 32 bits
  // hold.
  return uint64_t(info.bytesPerSector) * info.freeSectors >= needed;
}
