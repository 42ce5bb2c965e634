/*
 * Presents one host directory, the one current when fdiskInit runs, as a disk with a single
 * partition. fdiskInit resolves that directory, stores it and the root path as shared strings and
 * sets the flag that guards the queries. Sizes and serial number are asked from the host anew on
 * each query through queryInstanceVolume, so free space is current while the paths stay fixed. A
 * request to partition runs the registered hooks and ends in an error status.
 */
#include <cstdio>
#include <cstring>

#include "host/host_cwd.h"
#include "host/host_fileops.h"
#include "kernel/base/kores.h"
#include "kernel/base/kostr.h"
#include "kernel/base/kostrpart.h"
#include "kernel/fdisk.h"
#include "kernel/fdisk_hooks.h"

namespace {

constexpr uint32_t kPathBytes = 4096;

bool g_initialised = false;
const char* g_root = nullptr;          // shared "."
const char* g_instanceDir = nullptr;   // shared absolute instance directory

// The sector of the simulated disk, as the host the runtime was written for
// reports its volumes.
constexpr uint32_t kSectorBytes = 512;

struct Volume {
  uint32_t totalSectors;
  uint32_t freeSectors;
  uint32_t serial;
};

// Division drops a partial sector, and the result is capped, not wrapped: 1 GiB gives 2097152
// sectors, while 4 TiB would give 8589934592 and is reported as 0xFFFFFFFF.
uint32_t sectors(uint64_t bytes) {
  uint64_t n = bytes / kSectorBytes;
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// On false the fields of v must not be used, as the sector counts are written only after the host
// has answered. Callers turn false into their own error code before they touch their record.
bool queryInstanceVolume(Volume* v) {
  uint64_t freeBytes = 0, totalBytes = 0;
  if (hostFileVolume(g_instanceDir, &freeBytes, &totalBytes, &v->serial) != HostFileError::ok) return false;
  v->totalSectors = sectors(totalBytes);
  v->freeSectors = sectors(freeBytes);
  return true;
}

// The label of the simulated volume: the instance directory's own name.
void volumeLabel(char* buffer, size_t size) {
  // For /srv/plc1 the label is plc1; a path with nothing behind its last slash, such as /, is
  // taken whole.
  const char* slash = std::strrchr(g_instanceDir, '/');
  kostrlcpy(buffer, slash && slash[1] ? slash + 1 : g_instanceDir, size);
}

}  // namespace

extern "C" {

int fdiskInit(uint32_t) {
  if (g_initialised) return 0;
  kostrpart* part = koresGetStrPart("fdisk");
  char dir[kPathBytes];
  if (!part || !diskScriptQueueInit() || !hostCurrentDir(dir, sizeof dir) ||
      !hostRealPath(dir, dir, sizeof dir)) {
    return FDISK_E_NOT_INIT;
  }
  const char* root = kostrpartAlloc(part, FDISK_ROOT);
  const char* instance = kostrpartAlloc(part, dir);
  if (!root || !instance) {
    kostrpartFree(part, root);
    kostrpartFree(part, instance);
    return FDISK_E_NOT_INIT;
  }
  // The globals are set only once both strings exist, so a failed call leaves the layer
  // uninitialised and can be repeated.
  g_root = root;
  g_instanceDir = instance;
  g_initialised = true;
  return 0;
}

bool fdiskIsInitialised(void) { return g_initialised; }
const char* fdiskGetInstanceDir(void) { return g_initialised ? g_instanceDir : nullptr; }

const char* fdiskGetPartition0Path(void) { return g_initialised ? g_root : nullptr; }
const char* fdiskGetPartition1Path(void) { return g_initialised ? g_root : nullptr; }
const char* fdiskGetPartition2Path(void) { return g_initialised ? g_root : nullptr; }
const char* fdiskGetPartition3Path(void) { return nullptr; }
const char* fdiskGetSystemPartitionPath(void) { return g_initialised ? g_root : nullptr; }

char* fdiskCopyPartitionPath(const char*, char* buffer, uint32_t size) {
  if (!g_initialised || !buffer || size == 0) return nullptr;
  kostrlcpy(buffer, g_root, size);
  return buffer;
}

int fdiskGetVolumeSerial(uint32_t device, char* buffer, uint32_t size) {
  if (!g_initialised) return FDISK_E_NOT_INIT;
  if (device != 0) return FDISK_E_DEVICE;
  Volume v;
  if (!buffer || size == 0 || !queryInstanceVolume(&v)) return FDISK_E_VOLUME;
  // The serial is printed as a signed number: 0xFFFFFFFF becomes -1. A short buffer cuts the text
  // and the call still answers 0.
  std::snprintf(buffer, size, "%d", static_cast<int32_t>(v.serial));
  return 0;
}

int fdiskQueryPartition(const char* path, FdiskPartitionInfo* record) {
  if (!g_initialised) return FDISK_E_NOT_INIT;
  Volume v;
  // The path must equal the root string exactly. The host is asked last, and the record is
  // untouched on every error.
  if (!path || !record || std::strcmp(path, FDISK_ROOT) != 0 || !queryInstanceVolume(&v)) {
    return FDISK_E_PARTITION;
  }
  // This is the shared string itself, not a copy, so the caller must not free it.
  record->drive = g_instanceDir;
  record->volumeSerial = v.serial;
  volumeLabel(record->volumeName, sizeof record->volumeName);
  record->bytesPerSector = kSectorBytes;
  record->totalSectors = v.totalSectors;
  record->freeSectors = v.freeSectors;
  record->state = FDISK_PARTITION_STATE_SIM;
  return 0;
}

int fdiskGetDeviceInfo(uint32_t, uint32_t index, FdiskDeviceInfo* record) {
  if (!g_initialised) return FDISK_E_NOT_INIT;
  Volume v;
  if (index != 0 || !record || !queryInstanceVolume(&v)) return FDISK_E_DEVICE;
  // Fields that are not set below read as 0.
  std::memset(record, 0, sizeof *record);
  record->bytesPerSector = kSectorBytes;
  record->totalSectors = v.totalSectors;
  std::snprintf(record->serialText, sizeof record->serialText, "%d", static_cast<int32_t>(v.serial));
  record->partitionCount = 1;
  record->rootPath = g_root;
  return 0;
}

int fdiskPartitionDevice(int32_t disk, const void*) {
  if (!g_initialised) return FDISK_E_NOT_INIT;
  fdiskPartitionHooksCheck(disk);
  fdiskPartitionHooksExecute(disk, 0);
  return FDISK_E_PARTITIONING;
}

void fdiskDestroyFileSystem(const char*) {}
void fdiskForceChkdsk(const char*) {}

int fdiskUnsupportedOp(const void*) { return g_initialised ? FDISK_E_UNSUPPORTED : FDISK_E_NOT_INIT; }

void fdiskHandover(void) {}

void fdiskShutdown(void) { diskScriptQueueFree(); }

}  // extern "C"
