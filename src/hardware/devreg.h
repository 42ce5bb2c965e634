#pragma once
// Device entries of the registry and their parameter texts.
//
// A device that the device manager starts is one key under "DEVICES"
// ("DDriverName", "DDriverType", "StartMode", "DeviceParam",
// "DeviceDependence", "DevicePath", "Status"); a device of the online
// frame protocol one key under "ZEBDEVICES" ("FbDriverName", "StartMode",
// "ZebParameter", "Device", "ZebNode"). Values written here carry flags 0,
// except that a rewritten "DeviceParam" keeps its flags.
//
// A parameter text is items "/KEY=value" separated by blanks, in a
// caller-owned buffer of DEVPARAM_TEXT_BYTES bytes that the editors never
// write past. A key matches only as a whole key at the start of an item:
// "/DEV" is not found in "/DEVICE=1" nor in "/X=/DEV".
#include <stdbool.h>
#include <stdint.h>

#define DEVPARAM_TEXT_BYTES 384u
#define DEVREG_PATH_BYTES 128u

// devParamSetNumber formats.
enum { DEVPARAM_DECIMAL = 0, DEVPARAM_HEX = 1 };

#ifdef __cplusplus
extern "C" {
#endif

// Registry entries: 0 or the registry's status.
uint16_t devRegAddDevice(const char* device, const char* driver, uint32_t driverType, uint32_t startMode,
                         const char* parameters);
uint16_t devRegAddZebDevice(const char* device, const char* frameDriver, uint32_t startMode, const char* parameters,
                            const char* physicalDevice);
uint16_t devRegDeleteDevice(const char* device);
// A missing "DeviceParam" gives an empty text and 0.
uint16_t devRegGetDeviceParam(const char* device, char* buffer, uint32_t length);
// 0 when missing.
uint32_t devRegGetDriverType(const char* device);
uint32_t devRegGetStartMode(const char* device);
// Setters by path: the keys are created on the way; results not reported.
void devRegSetDriverName(const char* device, const char* driver);
void devRegSetDeviceParam(const char* device, const char* parameters);
void devRegSetStartMode(const char* device, uint32_t startMode);
void devRegSetDeviceDependence(const char* device, const char* dependsOn);
void devRegSetZebStartMode(const char* device, uint32_t startMode);
// Gives `node` to the online-protocol device that runs on `physicalDevice`;
// a node of -1 does nothing.
uint16_t devRegForEachZebDevice(const char* physicalDevice, int32_t node);

// Parameter texts. Removing answers where the text changed, or null when
// the key is absent. The setters remove the key and append the new item;
// false when it does not fit the buffer (the key stays removed).
char* devParamRemoveItem(char* text, const char* key);
bool devParamSetString(char* text, const char* key, const char* value);
bool devParamSetNumber(char* text, const char* key, int32_t number, uint32_t format);
// "/" + name into `buffer`; null when it does not fit.
char* devParamMakeKey(const char* name, char* buffer, uint32_t length);
void devParamRemoveFlushItems(char* text);

#ifdef __cplusplus
}
#endif
