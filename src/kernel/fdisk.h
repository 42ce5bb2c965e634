#pragma once
// The simulated disk layer. The simulator has one disk with one
// partition: the instance directory, named "." (every partition root is
// "."; partition 3 does not exist). Sizes come from the host volume that
// holds the instance directory (in sectors of 512 bytes), the volume
// serial from its file system id, the volume
// label from the instance directory's name. Partitioning is impossible.
//
// The instance directory is the current directory at fdiskInit. Relative
// paths are taken against it, and a format never reaches outside it.
// Initialised once by the program start before other tasks run; the
// cached texts are only read afterwards.
//
// FdiskPartitionInfo (60 bytes on the 32-bit host), filled by
// fdiskQueryPartition; the caller zeroes it first:
//   offset size meaning
//   0      4    drive: the instance directory (shared text of the layer)
//   4      4    volume serial number
//   8      32   volume name, zero-terminated
//   40     4    bytes per sector
//   44     4    total sectors (capped at 0xFFFFFFFF)
//   48     4    free sectors (capped at 0xFFFFFFFF)
//   52     4    partition state: always 2 here
//   56     1    flag: never written here
//   57     3    padding
//
// FdiskDeviceInfo (84 bytes on the 32-bit host), filled by
// fdiskGetDeviceInfo:
//   offset size meaning
//   0      4    0
//   4      4    bytes per sector
//   8      4    total sectors
//   12     64   volume serial number as signed decimal text
//   76     4    number of partitions: 1
//   80     4    root path of the partition: "."
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum {
  FDISK_E_NOT_INIT = 30651,
  FDISK_E_UNSUPPORTED = 30654,
  FDISK_E_VOLUME = 30655,
  FDISK_E_DEVICE = 30657,
  FDISK_E_PARTITION = 30658,
  FDISK_E_FORMAT = 30659,
  FDISK_E_PARTITIONING = 30660,
};

#define FDISK_PARTITION_STATE_SIM 2u
#define FDISK_ROOT "."

typedef struct FdiskPartitionInfo {
  const char* drive;
  uint32_t volumeSerial;
  char volumeName[32];
  uint32_t bytesPerSector;
  uint32_t totalSectors;
  uint32_t freeSectors;
  uint32_t state;
  uint8_t flag;
} FdiskPartitionInfo;

typedef struct FdiskDeviceInfo {
  uint32_t reserved;
  uint32_t bytesPerSector;
  uint32_t totalSectors;
  char serialText[64];
  uint32_t partitionCount;
  const char* rootPath;
} FdiskDeviceInfo;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(FdiskPartitionInfo) == 60, "partition record layout");
static_assert(sizeof(void*) != 4 || offsetof(FdiskPartitionInfo, volumeName) == 8, "partition record layout");
static_assert(sizeof(void*) != 4 || offsetof(FdiskPartitionInfo, bytesPerSector) == 40, "partition record layout");
static_assert(sizeof(void*) != 4 || offsetof(FdiskPartitionInfo, flag) == 56, "partition record layout");
static_assert(sizeof(void*) != 4 || sizeof(FdiskDeviceInfo) == 84, "device record layout");
static_assert(offsetof(FdiskDeviceInfo, serialText) == 12, "device record layout");
static_assert(offsetof(FdiskDeviceInfo, partitionCount) == 76, "device record layout");
extern "C" {
#endif

// 0, or 30651 when the string partition, the disk script queue or the
// instance directory cannot be had (the layer stays uninitialised).
int fdiskInit(uint32_t argument);
bool fdiskIsInitialised(void);
// The instance directory (absolute, no links); null before fdiskInit.
const char* fdiskGetInstanceDir(void);

// "." (null before fdiskInit); partition 3 is always null.
const char* fdiskGetPartition0Path(void);
const char* fdiskGetPartition1Path(void);
const char* fdiskGetPartition2Path(void);
const char* fdiskGetPartition3Path(void);
const char* fdiskGetSystemPartitionPath(void);
// Copies the root of the partition holding `path` (always ".") into the
// buffer, bounded and terminated; null before fdiskInit or without room.
char* fdiskCopyPartitionPath(const char* path, char* buffer, uint32_t size);

int fdiskGetVolumeSerial(uint32_t device, char* buffer, uint32_t size);
// Only the root "." is a partition (30658 for any other text).
int fdiskQueryPartition(const char* path, FdiskPartitionInfo* record);
// Only index 0 exists (30657 otherwise).
int fdiskGetDeviceInfo(uint32_t device, uint32_t index, FdiskDeviceInfo* record);

// Empties the partition directory `path` after the format hooks approved
// and tells them the result. Symbolic links are removed, never followed.
// 0; 30659 when a hook refused, the path is missing, 256 characters or
// longer, no directory, lies outside the instance directory, or anything
// below it could not be removed; 30651 before fdiskInit.
int fdiskFormatDir(const char* path, const void* request);
// Asks and tells the partition hooks; always 30660 (30651 before fdiskInit).
int fdiskPartitionDevice(int32_t disk, const void* request);
void fdiskDestroyFileSystem(const char* partition);
void fdiskForceChkdsk(const char* partition);
// The boot-data write: 30654 (30651 before fdiskInit); writes nothing.
int fdiskUnsupportedOp(const void* data);
void fdiskHandover(void);
// Frees the disk script queue with its hooks.
void fdiskShutdown(void);

#ifdef __cplusplus
}
#endif
