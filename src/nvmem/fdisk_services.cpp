/*
 * Carries out requests to partition a disk, format a partition and list partitions. Creating and
 * formatting decode a raw request, act at once, write an event with the result and answer with a
 * status. A listing runs in steps: fdiskAllocRequestSlot hands out a position, each
 * fdiskGetPartitionInfo call answers one partition and moves that position on, and
 * fdiskClearRequest sets it back to the start. The disk table and the positions are shared by all
 * queries under g_infoLock.
 */
#include "nvmem/fdisk_services.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/base/kostr.h"
#include "kernel/er_write.h"
#include "kernel/fdisk.h"

namespace {

constexpr char kFirstLetter = 'C';

struct DiskRecord {
  char name[12];
  uint32_t sectorCount;
  uint32_t sectorSize;
  uint32_t partitionCount;
  FdiskPartitionEntry entries[FDISK_DISK_PARTITIONS];
};
// The head takes 12 + 3 * 4 = 24 bytes and the 24 packed entries of 23 bytes take 552, together
// 576.
static_assert(sizeof(DiskRecord) == 576, "disk record of the info table");

std::mutex g_infoLock;
DiskRecord g_table[FDISK_DISKS];
FdiskQueryState g_ring[8];
unsigned g_ringNext = 0;

// Call with g_infoLock held. A disk that cannot be queried keeps its zeroed record, and its
// partition count of 0 makes fdiskGetPartitionInfo pass over it when it looks for the next disk.
void rebuildTable() {
  std::memset(g_table, 0, sizeof g_table);
  for (uint32_t d = 0; d < FDISK_DISKS; ++d) {
    FdiskDeviceInfo dev{};
    if (fdiskGetDeviceInfo(0, d, &dev) != 0) continue;
    DiskRecord& r = g_table[d];
    std::snprintf(r.name, sizeof r.name, "%s%d", "HD", static_cast<int>(d));
    r.sectorCount = dev.totalSectors;
    r.sectorSize = dev.bytesPerSector;
    // Limited to the size of entries, which the loop below and fdiskGetPartitionInfo index up to
    // this count.
    r.partitionCount = dev.partitionCount > FDISK_DISK_PARTITIONS ? FDISK_DISK_PARTITIONS : dev.partitionCount;
    for (uint32_t p = 0; p < r.partitionCount; ++p) {
      FdiskPartitionInfo part{};
      if (fdiskQueryPartition(dev.rootPath, &part) != 0) break;
      FdiskPartitionEntry& e = r.entries[p];
      // Partition 2 of disk 1 gets 'C' + 4 + 2, the letter 'I'.
      e.letter = static_cast<uint8_t>(kFirstLetter + 4 * d + p);
      kostrlcpy(e.label, part.volumeName, sizeof e.label);
      e.totalSectors = part.totalSectors;
      e.freeSectors = part.freeSectors;
    }
  }
}

// Clears the whole answer before setting the status, so no old bytes reach the caller. The answer
// may be null; the status is returned all the same.
int finish(FdiskAnswer* answer, int status) {
  if (answer) {
    std::memset(answer, 0, sizeof *answer);
    answer->status = static_cast<uint16_t>(status);
  }
  return status;
}

}  // namespace

extern "C" {

int fdiskCreatePartitions(const void* request, FdiskAnswer* answer) {
  if (!request) return finish(answer, FDISK_S_PARTITION_COUNT);
  FdiskCreateRequest req;
  // No length is passed, so the caller must supply all 73 bytes. Copying them avoids any alignment
  // demand on the request.
  std::memcpy(&req, request, sizeof req);
  // One byte longer than the field, so a name that fills all 12 bytes still ends in a zero.
  char name[sizeof req.diskName + 1] = {};
  std::memcpy(name, req.diskName, sizeof req.diskName);
  int32_t disk = -1;
  int status = 0;
  if (std::strstr(name, "HD")) {
    disk = 0;
    // Stops as soon as the number reaches FDISK_DISKS, so a long row of digits cannot overflow.
    // "HD2" gives 2; "HD12" gives 12 and is refused below.
    for (const char* c = name + 2; *c >= '0' && *c <= '9' && disk < FDISK_DISKS; ++c) disk = disk * 10 + (*c - '0');
    if (disk >= FDISK_DISKS) status = FDISK_S_DISK_NUMBER;
  }
  if (!status && (req.partitionCount < 1 || req.partitionCount > 4)) status = FDISK_S_PARTITION_COUNT;
  if (!status) {
    // Passed on as an untyped pointer, so the order and types of these fields must stay what
    // fdiskPartitionDevice reads.
    struct {
      uint32_t count;
      uint8_t percent[4];
      const char* names[4];
    } part{req.partitionCount, {}, {}};
    part.percent[1] = static_cast<uint8_t>(req.percent[0]);
    part.percent[2] = static_cast<uint8_t>(req.percent[1]);
    part.percent[3] = static_cast<uint8_t>(req.percent[2]);
    // The request gives the sizes of partitions 2 to 4, and the first gets the rest: 20, 10 and 0
    // leave 70 percent.
    part.percent[0] = static_cast<uint8_t>(100 - part.percent[1] - part.percent[2] - part.percent[3]);
    // These point into the local copy of the request and are valid only until this function
    // returns.
    for (int i = 0; i < 4; ++i) part.names[i] = req.partitionNames[i];
    if (fdiskPartitionDevice(disk, &part) != 0) status = FDISK_S_PARTITIONING;
  }
  ER_write_string(FDISK_EV_CREATE, static_cast<uint32_t>(status), ER_TYPE_WARNING, 0, name);
  return finish(answer, status);
}

int fdiskFormatPartition(const void* request, FdiskAnswer* answer) {
  if (!request) return finish(answer, FDISK_S_NO_PARTITION);
  int letter = static_cast<const uint8_t*>(request)[12] - kFirstLetter;
  // Starts as a failure, so each check that does not pass ends with this status.
  int status = FDISK_S_NO_PARTITION;
  char path[256] = "";
  FdiskDeviceInfo dev{};
  if (letter >= 0) {
    // The reverse of the letter rule in rebuildTable: 'I' is 6 after 'C', which gives disk 1,
    // partition 2.
    int disk = letter / 4, partition = letter - 4 * disk;
    // A root path too long for the buffer is refused, so a cut path is never formatted.
    if (fdiskGetDeviceInfo(0, static_cast<uint32_t>(disk), &dev) == 0 &&
        static_cast<uint32_t>(partition) < dev.partitionCount && dev.rootPath &&
        kostrlcpy(path, dev.rootPath, sizeof path) < sizeof path) {
      status = fdiskFormatDir(path, nullptr) == 0 ? 0 : FDISK_S_NO_PARTITION;
    }
  }
  // Holds the longest path of 255 characters with " - formatted" and the final zero, 268 bytes.
  char text[300];
  std::snprintf(text, sizeof text, "%s - %s", path, status == 0 ? "formatted" : "failed");
  ER_write_string(FDISK_EV_FORMAT, static_cast<uint32_t>(status), ER_TYPE_WARNING, 0, text);
  return finish(answer, status);
}

int fdiskGetRequestState(const void* request, FdiskAnswer* answer) {
  uint8_t kind = request ? static_cast<const uint8_t*>(request)[0] : 0;
  if (kind == 1 || kind == 2) return kind;
  finish(answer, FDISK_S_INFO_REQUEST);
  return 3;
}

// Slots are handed out in turn and never given back: the ninth call returns the first slot again,
// reset, even if its query has not ended.
FdiskQueryState* fdiskAllocRequestSlot(void) {
  std::lock_guard<std::mutex> hold(g_infoLock);
  FdiskQueryState* s = &g_ring[g_ringNext];
  g_ringNext = (g_ringNext + 1) % 8;
  *s = FdiskQueryState{0, 0};
  return s;
}

void fdiskClearRequest(FdiskQueryState* state) {
  if (!state) return;
  std::lock_guard<std::mutex> hold(g_infoLock);
  *state = FdiskQueryState{0, 0};
}

// Answers the partition at the current position, then moves the position on. With two partitions
// on disk 0, none on disk 1 and one on disk 2, the calls answer 0/0, 0/1 and 2/0 and return 1, 1
// and 0.
int fdiskGetPartitionInfo(FdiskQueryState* state, FdiskAnswer* answer) {
  if (!answer) return 0;
  std::memset(answer, 0, sizeof *answer);
  if (!state || state->disk >= FDISK_DISKS || state->partition >= FDISK_DISK_PARTITIONS) return 0;
  std::lock_guard<std::mutex> hold(g_infoLock);
  // Position 0/0 marks the start of a query, so a slot must be new or cleared to get fresh data.
  if (state->disk == 0 && state->partition == 0) rebuildTable();
  const DiskRecord& r = g_table[state->disk];
  std::memcpy(answer->diskName, r.name, sizeof answer->diskName);
  answer->sectorSize = r.sectorSize;
  answer->sectorCount = r.sectorCount;
  answer->entry = r.entries[state->partition];
  if (++state->partition < r.partitionCount) {
    answer->more = 1;
    return 1;
  }
  state->partition = 0;
  for (uint32_t d = state->disk + 1; d < FDISK_DISKS; ++d) {
    if (g_table[d].partitionCount > 0) {
      state->disk = d;
      answer->more = 1;
      return 1;
    }
  }
  // Marks the end: further calls fail the range check above and return 0 with a zeroed answer
  // until the slot is cleared.
  state->disk = FDISK_DISKS;
  return 0;
}

int fdiskInitPartitionRequest(FdiskAnswer* answer) {
  if (!answer) return 0;
  std::memset(answer, 0, sizeof *answer);
  reinterpret_cast<uint8_t*>(answer)[4] = 13;
  return 0;
}

}  // extern "C"
