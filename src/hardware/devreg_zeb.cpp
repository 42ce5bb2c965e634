// Handing the CPU's node number to the online-protocol device that runs on
// a physical device.
#include <string.h>

#include "configuration/koreg.h"
#include "hardware/devreg.h"
#include "kernel/er_write.h"

namespace {

constexpr uint32_t kKeyNameBytes = 256;
constexpr uint32_t kErrorNodeKept = 30031;
constexpr uint32_t kErrorNodeChanged = 7029;

// A failed query or a value of another type counts as no match; the type is tested before strcmp
// so that only string data is compared as text.
bool runsOn(KORegHandle key, const char* physicalDevice) {
  char device[DEVPARAM_TEXT_BYTES];
  uint32_t size = sizeof device;
  KORegValueType type = KOREG_TYPE_NONE;
  return KORegQueryValue(key, "Device", &type, device, &size) == KOREG_OK && type == KOREG_TYPE_STRING &&
         strcmp(device, physicalDevice) == 0;
}

// Steps 2-4 for the device's key; the result ends the walk.
KORegStatus giveNode(KORegHandle key, const char* keyName, int32_t node) {
  int32_t startMode = 0;
  uint32_t size = 4;
  KORegStatus st = KORegQueryValue(key, "StartMode", nullptr, &startMode, &size);
  // An unreadable start mode is handed back as an error, while a start mode of 0 leaves the node
  // alone and gives KOREG_OK.
  if (st != KOREG_OK || startMode == 0) return st;
  int32_t stored = 0;
  uint32_t flags = 0;
  size = 4;
  // A missing or equal ZebNode goes straight to the write. With 3 stored and node 5, a value
  // flagged KOREG_FLAG_NV stays 3 and the warning carries 3; otherwise the warning carries 5 and 5
  // is written.
  if (KORegQueryValueEx(key, "ZebNode", &flags, nullptr, &stored, &size) == KOREG_OK && stored != node) {
    if (flags & KOREG_FLAG_NV) {
      ER_write_string(kErrorNodeKept, static_cast<uint32_t>(stored), ER_TYPE_WARNING, 0, keyName);
      return KOREG_OK;
    }
    ER_write_string(kErrorNodeChanged, static_cast<uint32_t>(node), ER_TYPE_WARNING, 0, keyName);
  }
  return KORegSetValue(key, "ZebNode", 0, KOREG_TYPE_LONG, &node, 4);
}

}  // namespace

extern "C" uint16_t devRegForEachZebDevice(const char* physicalDevice, int32_t node) {
  if (node == -1) return KOREG_OK;
  if (!physicalDevice) return KOREG_E_ARGUMENT;
  KORegHandle zeb = 0;
  if (KORegStatus st = KORegOpenKey(KOREG_ROOT, "ZEBDEVICES", &zeb)) return st;
  KORegStatus result = KOREG_OK;
  for (uint32_t index = 0;; ++index) {
    char name[kKeyNameBytes];
    uint32_t length = sizeof name;
    // Any status but KOREG_OK ends the walk, while a key that cannot be opened is merely skipped.
    if (KORegEnumKey(zeb, index, name, &length) != KOREG_OK) break;
    KORegHandle key = 0;
    if (KORegOpenKey(zeb, name, &key) != KOREG_OK) continue;
    bool match = runsOn(key, physicalDevice);
    if (match) result = giveNode(key, name, node);
    KORegCloseKey(key);
    // Only the first matching device gets the node; without a match the result stays KOREG_OK.
    if (match) break;
  }
  KORegCloseKey(zeb);
  return result;
}
