/*
 * Keeps the settings of devices in registry keys, one key per device under DEVICES or ZEBDEVICES.
 * The add functions create the device key below an opened root, write its values through the
 * handle and report the first error. The single-value setters go through setByPath instead, which
 * builds the key path, creates what is missing and reports nothing back. Reads use a full value
 * path and open no key themselves.
 */
#include <string.h>

#include "configuration/koreg.h"
#include "hardware/devreg.h"

namespace {

// Half a second, in microseconds.
constexpr uint32_t kDeleteWaitUsec = 500000;

// The size handed over counts the terminator, so "abc" is written as 4 bytes and a null text,
// taken as "", as 1 byte.
KORegStatus setText(KORegHandle key, const char* name, const char* text, uint32_t flags = 0) {
  if (!text) text = "";
  return KORegSetValue(key, name, flags, KOREG_TYPE_STRING, text, static_cast<uint32_t>(strlen(text)) + 1);
}

KORegStatus setNumber(KORegHandle key, const char* name, uint32_t number) {
  return KORegSetValue(key, name, 0, KOREG_TYPE_LONG, &number, 4);
}

// The device's key under `root`, created when missing.
KORegStatus createDeviceKey(const char* root, const char* device, KORegHandle* key) {
  KORegHandle parent = 0;
  // The root key is only opened, not created, so a missing root ends the call with the status of
  // the open.
  if (KORegStatus st = KORegOpenKey(KOREG_ROOT, root, &parent)) return st;
  KORegStatus st = KORegCreateKey(parent, device, 0, key, nullptr);
  // The parent is closed whether or not the create worked; on success the caller owns *key and
  // must close it.
  KORegCloseKey(parent);
  return st;
}

// Writes one value of a device key by path, creating the keys on the way.
template <typename Write>
void setByPath(const char* root, const char* device, Write write) {
  char path[DEVREG_PATH_BYTES];
  // A path that cannot be built, or keys that cannot be created, end the call silently and write
  // is not run.
  if (!KORegBuildPath(path, sizeof path, '/', root, device, nullptr)) return;
  KORegPathHandle keys = nullptr;
  if (KORegCreatePath(KOREG_ROOT, path, '/', 0, nullptr, &keys) != KOREG_OK) return;
  // The key handle belongs to keys, so write has to finish before the path is closed; the status
  // of its registry call is dropped.
  write(KORegPathGetKey(keys));
  KORegClosePath(keys);
}

// path must have room for DEVREG_PATH_BYTES; callers take a null result as a path that could not
// be built.
char* valuePath(char* path, const char* device, const char* value) {
  return KORegBuildPath(path, DEVREG_PATH_BYTES, '/', "DEVICES", device, value, nullptr);
}

// A path that cannot be built reads as 0, which a caller cannot tell from a stored 0.
uint32_t readNumber(const char* device, const char* value) {
  char path[DEVREG_PATH_BYTES];
  return valuePath(path, device, value) ? static_cast<uint32_t>(KORegDirectGetLong(path, 0)) : 0;
}

}  // namespace

extern "C" {

uint16_t devRegAddDevice(const char* device, const char* driver, uint32_t driverType, uint32_t startMode,
                         const char* parameters) {
  KORegHandle key = 0;
  KORegStatus st = createDeviceKey("DEVICES", device, &key);
  if (st) return st;
  // Each step runs only while st is 0, so the first failure skips the remaining writes and is what
  // the caller gets. The key and the values written before it stay in place.
  if (!(st = setText(key, "DDriverName", driver)) && !(st = setNumber(key, "DDriverType", driverType)) &&
      !(st = setNumber(key, "StartMode", startMode))) {
    st = setText(key, "DeviceParam", parameters);
  }
  KORegCloseKey(key);
  return st;
}

uint16_t devRegAddZebDevice(const char* device, const char* frameDriver, uint32_t startMode, const char* parameters,
                            const char* physicalDevice) {
  KORegHandle key = 0;
  KORegStatus st = createDeviceKey("ZEBDEVICES", device, &key);
  if (st) return st;
  // Same chain as in devRegAddDevice: a failure keeps its status in st and leaves the later values
  // unwritten.
  if (!(st = setText(key, "FbDriverName", frameDriver)) && !(st = setNumber(key, "StartMode", startMode)) &&
      !(st = setText(key, "ZebParameter", parameters))) {
    st = setText(key, "Device", physicalDevice);
  }
  KORegCloseKey(key);
  return st;
}

uint16_t devRegDeleteDevice(const char* device) {
  KORegHandle devices = 0;
  if (KORegStatus st = KORegOpenKey(KOREG_ROOT, "DEVICES", &devices)) return st;
  KORegStatus st = KORegDeleteKeyBlocking(devices, device, kDeleteWaitUsec);
  KORegCloseKey(devices);
  return st;
}

uint16_t devRegGetDeviceParam(const char* device, char* buffer, uint32_t length) {
  if (!buffer || length == 0) return KOREG_E_ARGUMENT;
  // Emptied first, so that a path failure below still leaves the caller a terminated string.
  buffer[0] = '\0';
  char path[DEVREG_PATH_BYTES];
  if (!valuePath(path, device, "DeviceParam")) return KOREG_E_ARGUMENT;
  KORegValueType type = KOREG_TYPE_NONE;
  uint32_t size = length;
  KORegStatus st = KORegDirectQueryValue(path, &type, buffer, &size);
  // A device without parameters is no error: the caller gets an empty string and KOREG_OK.
  if (st == KOREG_E_VALUE_NOT_FOUND) {
    buffer[0] = '\0';
    return KOREG_OK;
  }
  // The query may have put bytes of another type into the buffer; they are wiped so that they
  // cannot be read as text.
  if (st == KOREG_OK && type != KOREG_TYPE_STRING) {
    buffer[0] = '\0';
    return KOREG_E_TYPE_DIFFERS;
  }
  return st;
}

uint32_t devRegGetDriverType(const char* device) { return readNumber(device, "DDriverType"); }
uint32_t devRegGetStartMode(const char* device) { return readNumber(device, "StartMode"); }

void devRegSetDriverName(const char* device, const char* driver) {
  setByPath("DEVICES", device, [&](KORegHandle key) { setText(key, "DDriverName", driver); });
}

void devRegSetDeviceParam(const char* device, const char* parameters) {
  char path[DEVREG_PATH_BYTES];
  // setText would write flags of 0 by default, so the value's present flags are read first and
  // written back with the new text.
  uint32_t flags = valuePath(path, device, "DeviceParam") ? KORegDirectGetFlags(path, 0) : 0;
  setByPath("DEVICES", device, [&](KORegHandle key) { setText(key, "DeviceParam", parameters, flags); });
}

void devRegSetStartMode(const char* device, uint32_t startMode) {
  setByPath("DEVICES", device, [&](KORegHandle key) { setNumber(key, "StartMode", startMode); });
}

void devRegSetDeviceDependence(const char* device, const char* dependsOn) {
  setByPath("DEVICES", device, [&](KORegHandle key) { setText(key, "DeviceDependence", dependsOn); });
}

void devRegSetZebStartMode(const char* device, uint32_t startMode) {
  setByPath("ZEBDEVICES", device, [&](KORegHandle key) { setNumber(key, "StartMode", startMode); });
}

}  // extern "C"
