#pragma once
// Disk partition services for the online services: partitioning a disk,
// formatting a partition, reading the partition table one partition per
// call, the free-space check, and the "fdisk" scripts.
//
// Disks are "HD0" to "HD3"; partition p of disk d has the letter
// 'C' + 4 * d + p.
//
// FdiskCreateRequest (73 bytes, packed):
//   offset size meaning
//   0      12   disk name: "HD" and the disk number
//   12     1    number of partitions, 1 to 4
//   13     4    size of partition 2 in percent (low byte used)
//   17     4    size of partition 3 in percent (low byte used)
//   21     4    size of partition 4 in percent (low byte used)
//   25     48   names of partitions 1 to 4, 12 bytes each
// Format request: byte 12 is the partition letter. Info request: byte 0
// is 1 for the first call of a query, 2 for each following one.
//
// FdiskAnswer (47 bytes, packed, zeroed by every service):
//   offset size meaning
//   0      2    status, 0 for success
//   2      1    info: 1 when a further call returns another partition
//   3      1    0 (byte 4 = 13 in the fixed answer of fdiskInitPartitionRequest)
//   4      12   info: disk name
//   16     4    info: sector size in bytes
//   20     4    info: number of sectors of the disk
//   24     23   info: partition entry
//
// FdiskPartitionEntry (23 bytes, packed):
//   0      1    letter
//   1      12   volume label, at most 11 characters and a zero
//   13     4    total size in sectors
//   17     4    free size in sectors
//   21     2    0
//
// The info table is rebuilt at the first call of each query under a lock
// of its own; queries continued after another rebuilt it read the new
// table.
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum {
  FDISK_S_DISK_NUMBER = 29050,
  FDISK_S_INFO_REQUEST = 29052,
  FDISK_S_PARTITION_COUNT = 29053,
  FDISK_S_PARTITIONING = 29054,
  FDISK_S_NO_PARTITION = 29055,
  FDISK_EV_FORMAT = 29068,
  FDISK_EV_CREATE = 29069,
};

#define FDISK_DISKS 4
#define FDISK_DISK_PARTITIONS 24

typedef struct __attribute__((packed)) FdiskCreateRequest {
  char diskName[12];
  uint8_t partitionCount;
  uint32_t percent[3];
  char partitionNames[4][12];
} FdiskCreateRequest;

typedef struct __attribute__((packed)) FdiskPartitionEntry {
  uint8_t letter;
  char label[12];
  uint32_t totalSectors;
  uint32_t freeSectors;
  uint8_t zero[2];
} FdiskPartitionEntry;

typedef struct __attribute__((packed)) FdiskAnswer {
  uint16_t status;
  uint8_t more;
  uint8_t byte3;
  char diskName[12];
  uint32_t sectorSize;
  uint32_t sectorCount;
  FdiskPartitionEntry entry;
} FdiskAnswer;

// State of one info query: the disk and partition the next call answers.
typedef struct FdiskQueryState {
  uint32_t disk;
  uint32_t partition;
} FdiskQueryState;

#ifdef __cplusplus
static_assert(sizeof(FdiskCreateRequest) == 73 && offsetof(FdiskCreateRequest, partitionNames) == 25,
              "create request layout");
static_assert(sizeof(FdiskPartitionEntry) == 23 && offsetof(FdiskPartitionEntry, totalSectors) == 13,
              "partition entry layout");
static_assert(sizeof(FdiskAnswer) == 47 && offsetof(FdiskAnswer, diskName) == 4 &&
                  offsetof(FdiskAnswer, sectorSize) == 16 && offsetof(FdiskAnswer, entry) == 24,
              "answer layout");
extern "C" {
#endif

int fdiskCreatePartitions(const void* request, FdiskAnswer* answer);
int fdiskFormatPartition(const void* request, FdiskAnswer* answer);
// 1 new query, 2 continued; 3 (and 29052 in the answer) for anything else.
int fdiskGetRequestState(const void* request, FdiskAnswer* answer);
FdiskQueryState* fdiskAllocRequestSlot(void);
void fdiskClearRequest(FdiskQueryState* state);
// One partition per call: 1 while more follow, 0 after the last.
int fdiskGetPartitionInfo(FdiskQueryState* state, FdiskAnswer* answer);
int fdiskInitPartitionRequest(FdiskAnswer* answer);

// True when the partition of `path` has at least the needed bytes free.
bool fsCheckFreeSpace(const char* path, uint32_t neededLow, uint32_t neededHigh);

// Queue the destruction / a forced check of partition kind 0, 1 or 2 in
// the script "fdisk"; never the system partition.
bool kopasFdiskScriptDestroyFileSystem(int32_t kind);
bool kopasFdiskScriptForceChkdsk(int32_t kind);
bool fdiskRunScripts(void);

#ifdef __cplusplus
}
#endif
