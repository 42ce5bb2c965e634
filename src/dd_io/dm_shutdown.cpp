/*
 * Shuts down device instances in three groups chosen by driver type, so that the caller can decide
 * the order of the groups. Each exported function walks all active instances and handles those of
 * its group.
 */
#include "dd_io/dm_records.h"
#include "kernel/er_write.h"

namespace {

enum class Group { Io, Other, Ethernet };

bool inGroup(uint32_t driverType, Group group) {
  switch (group) {
    case Group::Io: return driverType == DM_TYPE_IO;
    case Group::Ethernet: return driverType == DM_TYPE_ETHERNET;
    case Group::Other: return driverType != DM_TYPE_IO && driverType != DM_TYPE_ETHERNET;
  }
  return false;
}

void shutdownGroup(Group group) {
  for (DmInstanceRecord* r = DmGetFirstInstance(); r != nullptr; r = DmGetNextInstance(r)) {
    if (!inGroup(r->driver->driverType, group)) continue;
    DmStatus status = DmDeviceShutdown(r->handle, 0);
    // A driver without a shutdown entry is no error; other failures are logged under the device
    // name and the walk goes on.
    if (status != 0 && status != DM_E_NO_ENTRY) ER_write_string(status, 0, 0, 0, r->name);
  }
}

}  // namespace

extern "C" void DmShutdownIoDevices(void) { shutdownGroup(Group::Io); }
extern "C" void DmShutdownOtherDevices(void) { shutdownGroup(Group::Other); }
extern "C" void DmShutdownEthDevices(void) { shutdownGroup(Group::Ethernet); }
