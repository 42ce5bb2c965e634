/*
 * Each device is deleted before it is added again, and its dependence on "RPSHD" is set only when
 * the add answered 0.
 */
#include "startup/roottask/boot_adapt_registry.h"

#include "dd_io/dm.h"
#include "hardware/devreg.h"

namespace {

constexpr uint32_t kStartModeOwner = 2;
constexpr const char* kDevices[] = {"REMMEM", "USERRAM"};

}  // namespace

void bootAdaptRegistry(void) {
  for (const char* name : kDevices) {
    devRegDeleteDevice(name);
    if (devRegAddDevice(name, "DdNvFile", DM_TYPE_NV, kStartModeOwner, "") == 0)
      devRegSetDeviceDependence(name, "RPSHD");
  }
}
