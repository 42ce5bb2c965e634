#pragma once
// DdNvFile: the NV memory driver over the NV file storage. Each device
// instance is backed by one repository (attached by the construction of the
// storage; until then every data open fails). A handle opened with
// "/DATA=<name>" reaches one data item, a handle opened without it the
// device as a whole. "/MODE=C" (exactly) allows creating the item.
//
// The first "::" of a data name is stored as "##" in the repository and
// shown as "::" again in name listings.
//
// NvDeviceInfo (answer of DMIOCTL_NV_GETINFO, 28 bytes):
//   offset size meaning
//   0      8    the repository's first capacity value
//   8      8    its second capacity value (the free space)
//   16     8    a copy of the second value
//   24     4    0
//
// No locks: the NV block layer serialises the calls on one handle; change
// sets of all devices are serialised by the repository.
#include <stddef.h>
#include <stdint.h>

#include "dd_io/dm.h"
#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvrepo/nvrepo.h"

enum {
  NVFILE_E_NO_MEMORY = 26051,
  NVFILE_E_OPEN = 26054,
  NVFILE_E_CLOSE = 26055,
  NVFILE_E_NOT_SUPPORTED = 26060,
  NVFILE_E_ARGUMENT = 26061,
  NVFILE_E_READ = 26062,
  NVFILE_E_WRITE = 26063,
  NVFILE_E_LENGTH = 26256,
  NVFILE_E_OFFSET = 26257,
  NVFILE_E_NO_DATA = 26258,
};

#define NVFILE_NAME_SIZE 41u

struct NvDeviceInfo {
  uint64_t first;
  uint64_t second;
  uint64_t secondCopy;
  uint32_t zero;
} __attribute__((packed));
static_assert(sizeof(NvDeviceInfo) == 28, "capacity record is 28 bytes");
static_assert(offsetof(NvDeviceInfo, second) == 8 && offsetof(NvDeviceInfo, secondCopy) == 16 &&
                  offsetof(NvDeviceInfo, zero) == 24,
              "capacity record layout");

// At phase -5 installs the driver "DdNvFile" (type 6); other phases: 0.
DmStatus DdNvFileInstall(int32_t phase);

// Attaches `repository` to the device instance `instance` of this driver.
bool nvFileSetRepository(DmHandle instance, NvRepository* repository);
