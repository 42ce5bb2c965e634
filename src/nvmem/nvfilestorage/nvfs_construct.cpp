/*
 * Builds the storage in a fixed order: the partitions' format is checked, each partition gets its
 * registry value, device and file abstraction, the semaphores are evaluated, the blocks are
 * repaired, and only then are repositories attached to the devices found in the registry. The
 * partition slots, the device list and the last verdict are file-wide state. Teardown starts with
 * the devices and their repositories, since these work through the partitions' file abstractions.
 */
#include <stdio.h>
#include <string.h>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "kernel/base/kmalloc.h"
#include "kernel/base/kodir.h"
#include "kernel/base/kolist.h"
#include "kernel/base/kopath.h"
#include "kernel/fdisk.h"
#include "kernel/rtk_lock.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/kopas.h"
#include "nvmem/nvcheck/nvcheck.h"
#include "nvmem/nvcheck/pafdisk.h"
#include "nvmem/nvfile/fa_filowio.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "nvmem/nvfilestorage/nvfs_state.h"
#include "nvmem/nvrepo/nvdoublerepo.h"
#include "nvmem/nvrepo/partsema.h"

namespace {

struct Partition {
  const char* name;
  DmHandle device;
  FA_FILOWIO* fa;
};

Partition partitions[2] = {{"RPSHD", 0, nullptr}, {"RPSHDS", 0, nullptr}};

struct StorageDevice {
  // Must stay first: teardown casts a list node straight back to its StorageDevice.
  kolistNode node;
  DmHandle device;
  NvRepository* repository;
};

kolistHead devices;
RtkIdent devicesLock = 0;
// Stays damaged until an evaluation replaces it; a construction that fails earlier keeps the
// previous value.
PartitionSemaVerdict lastVerdict = PARTSEMA_DAMAGED;

bool ensureDeviceList() {
  // A nonzero lock means the list is already set up; initialising it again would lose its entries.
  if (devicesLock != 0) return true;
  kolistHeadInit(&devices);
  if (RtkCreateCriticalSection("nvFileStorageConstruct", &devicesLock) == 0) return true;
  devicesLock = 0;
  return false;
}

bool nvFileStorageCreatePartitionDevice(Partition* p, const char* root) {
  char keyPath[128], directory[256], parameters[384];
  if (root == nullptr || KORegBuildPath(keyPath, sizeof keyPath, '/', "DEVICES", p->name, "DeviceParam", nullptr) == nullptr ||
      koPathBuild(directory, sizeof directory, '/', root, p->name, nullptr) < 0)
    return false;
  // The directory is opened only to learn whether it exists; otherwise it is created.
  if (kodirListing* listing = kodirOpendir(directory)) kodirClosedir(listing);
  else if (kodirMakePath(directory, KODIR_FLAG_DIRECTORY) != 0) return false;
  int n = snprintf(parameters, sizeof parameters, "/%s=%s /RESTRICTED_ACCESS=0", "DEVICE", directory);
  if (n < 0 || (size_t)n >= sizeof parameters) return false;
  // The stored length includes the terminating zero. The value must be written before the device
  // is initialised from the registry.
  if (KORegDirectSetValue(keyPath, 0, KOREG_TYPE_STRING, parameters, (uint32_t)n + 1) != 0) return false;
  if (DmDeviceInitFromRegistry(p->name, &p->device) != 0 || p->device == 0) {
    p->device = 0;
    return false;
  }
  p->fa = faCreate(p->name);
  if (p->fa == nullptr) {
    DmDeviceRemove(p->device);
    p->device = 0;
    return false;
  }
  return true;
}

bool createDoubleRepoEnvironment() {
  nvFileSetOperatingState(NVFILE_STATE_CHECK_AND_REPAIR);
  bool ok = nvCheckFormatPartitions(fdiskGetPartition0Path(), fdiskGetPartition1Path()) &&
            nvFileStorageCreatePartitionDevice(&partitions[0], fdiskGetPartition0Path()) &&
            nvFileStorageCreatePartitionDevice(&partitions[1], fdiskGetPartition1Path());
  if (!ok) {
    nvFileSetOperatingState(NVFILE_STATE_NONE);
    return false;
  }
  ok = partitionSemaCreate(partitions[0].fa, partitions[1].fa);
  lastVerdict = partitionSemaEvaluate();
  kopasScriptRun(KOPAS_KIND_NVBLOCK);
  // The repair stands left of the && so that it runs even when the semaphore creation failed; the
  // result then stays false and the reset is skipped.
  ok = checkAndRepairNvBlocks(lastVerdict, partitions[0].fa, partitions[1].fa) && ok;
  // Only a repaired pair may be declared consistent again.
  ok = ok && partitionSemaReset();
  nvFileSetOperatingState(ok ? NVFILE_STATE_DEFAULT : NVFILE_STATE_NONE);
  return ok;
}

struct Walk {
  bool ok;
};

// Answers 1 on every path, so skipped and failed keys look alike to the iterator; failures reach
// the caller only through walk->ok.
int attachIfDue(KORegHandle key, const char* name, void* user) {
  auto* walk = static_cast<Walk*>(user);
  KORegValueType type = 0;
  uint8_t status[64];
  uint32_t size = sizeof status;
  // Only a missing "Status" value makes a key due; a value found or another error skips it.
  if (KORegQueryValue(key, "Status", &type, status, &size) != KOREG_E_VALUE_NOT_FOUND) return 1;
  uint32_t mode = 0;
  size = sizeof mode;
  if (KORegQueryValue(key, "StartMode", &type, &mode, &size) != 0 || type != KOREG_TYPE_LONG || mode != 2) return 1;
  char driver[128] = "";
  size = sizeof driver;
  if (KORegQueryValue(key, "DDriverName", &type, driver, &size) != 0 || type != KOREG_TYPE_STRING ||
      strcmp(driver, "DdNvFile") != 0)
    return 1;
  DmHandle device = 0;
  if (DmDeviceInitFromRegistry(name, &device) != 0 || device == 0) {
    walk->ok = false;
    return 1;
  }
  NvRepository* repo = nvDoubleRepoCreate(partitions[0].fa, partitions[1].fa, name);
  auto* entry = static_cast<StorageDevice*>(kmalloc(sizeof(StorageDevice)));
  // The attach is tried last, so a device is never handed a repository that a failed entry
  // allocation would then destroy.
  if (repo == nullptr || entry == nullptr || !nvFileSetRepository(device, repo)) {
    DmDeviceRemove(device);
    if (repo != nullptr) nvDoubleRepoDestroy(repo);
    kofree(entry);
    walk->ok = false;
    return 1;
  }
  *entry = StorageDevice{{}, device, repo};
  kolistNodeInit(&entry->node);
  RtkEnterCriticalSection(devicesLock);
  kolistInsertPrev(kolistEnd(&devices), &entry->node);
  RtkLeaveCriticalSection(devicesLock);
  return 1;
}

}  // namespace

bool nvFileStorageCreateDevices(void) {
  if (!ensureDeviceList() || partitions[0].fa == nullptr || partitions[1].fa == nullptr) return false;
  Walk walk{true};
  KORegIterateSubKeys(KOREG_ROOT, "DEVICES", '/', 0, attachIfDue, &walk);
  return walk.ok;
}

bool nvFileStorageCreate(void) {
  if (!ensureDeviceList() || !createDoubleRepoEnvironment()) return false;
  return nvFileStorageCreateDevices();
}

bool nvFileStorageDestroy(void) {
  if (devicesLock == 0) return false;
  bool ok = true;
  RtkEnterCriticalSection(devicesLock);
  while (kolistNode* node = kolistDeleteFirst(&devices)) {
    auto* entry = reinterpret_cast<StorageDevice*>(node);
    // Each call stands left of && ok so that one failure does not keep the rest from being
    // released. DmDeviceRemove answers 1 for success, unlike the 0 of the init call.
    ok = DmDeviceRemove(entry->device) == 1 && ok;
    ok = nvDoubleRepoDestroy(entry->repository) && ok;
    kofree(entry);
  }
  RtkLeaveCriticalSection(devicesLock);
  if (!ok) return false;
  ok = partitionSemaDestroy();
  // Secondary first, then primary. An empty slot counts as a failure, so a second teardown answers
  // false.
  for (int i = 1; i >= 0; --i) {
    Partition& p = partitions[i];
    if (p.device != 0 && DmDeviceRemove(p.device) == 1) p.device = 0;
    else ok = false;
    if (p.fa != nullptr && faDestroy(p.fa)) p.fa = nullptr;
    else ok = false;
  }
  return ok;
}

PartitionSemaVerdict nvFileStorageLastVerdict(void) { return lastVerdict; }
