#pragma once
// Device manager: the single door to devices. Drivers install by name with
// a table of eight entry points; devices are named instances of a driver;
// clients open a device by name and read, write and control it through the
// open handle.
//
// DmHandle: bits 30-31 the kind, bits 0-29 the record's handle in the
// kind's handle pool (doa). 0 is never valid. An operation accepts only
// handles of its own kind; a stale, foreign or wrong-kind handle answers the
// operation's "unknown" status (26006 driver, 26011 device, 26012 open).
//
// Cost: read, write and ioctl are one pool lookup and one indirect call,
// with no lock. Name lookups (install, init, open) are linear over the
// kind's records under the critical section "DmCSDevAdmin".
// Allocates: records from the three pools (they grow by blocks of 128
// driver, 1024 instance and 2048 open records), names from the string
// partition "devAdmin", observers from kernel memory.
// Locking: done inside; driver entries are called outside the lock, so
// drivers guard their own contexts. A caller must not close an open handle
// or de-initialise an instance while another of its tasks still uses it.
//
// Every operation answers a 16-bit status, 0 on success; a status that a
// driver entry answers is passed back unchanged.
#include <stdint.h>

typedef uint32_t DmHandle;
typedef uint16_t DmStatus;
// A driver's instance or open context: opaque, of the driver's choosing.
typedef uintptr_t DmContext;

#define DM_KIND_MASK 0xC0000000u
#define DM_KIND_DRIVER 0x40000000u
#define DM_KIND_DEVICE 0x80000000u
#define DM_KIND_OPEN 0xC0000000u

enum {
  DM_E_CREATE = 26001,          // the device manager could not be created
  DM_E_NO_ENTRY = 26002,        // the driver has no entry for this operation
  DM_E_NO_RECORD = 26003,       // no record could be taken
  DM_E_DRIVER_EXISTS = 26005,   // a driver of this name is installed
  DM_E_DRIVER_UNKNOWN = 26006,  // name not installed / not a driver handle
  DM_E_DRIVER_IN_USE = 26007,   // the driver still has device instances
  DM_E_DEVICE_OPEN = 26009,     // the device still has open handles
  DM_E_DEVICE_EXISTS = 26010,   // a device of this name is initialised
  DM_E_DEVICE_UNKNOWN = 26011,  // name not initialised / not a device handle
  DM_E_OPEN_UNKNOWN = 26012,    // not a valid open handle
  DM_E_DEVICE_NAME = 26013,     // device name null or empty
  DM_E_DRIVER_NAME = 26014,     // driver name null or empty
};

// Driver types (stored unchecked; 10, 12 and 14 steer start-up and shutdown).
enum {
  DM_TYPE_SERIAL_FRAME = 1,
  DM_TYPE_LOWIO = 5,
  DM_TYPE_NV = 6,
  DM_TYPE_CPU_HW = 10,
  DM_TYPE_SWIOT = 11,
  DM_TYPE_IO = 12,
  DM_TYPE_ETHERNET = 14,
  DM_TYPE_FIELDBUS_HOST = 16,
};

#ifdef __cplusplus
extern "C" {
#endif

typedef DmStatus (*DmInitFn)(const char* parameters, DmContext* instanceContext);
typedef DmStatus (*DmDeinitFn)(DmContext instanceContext);
typedef DmStatus (*DmShutdownFn)(DmContext instanceContext, uint32_t argument);
// The open argument is passed through unchanged: a parameter text or null.
typedef DmStatus (*DmOpenFn)(DmContext instanceContext, const void* openArgument, DmContext* openContext);
typedef DmStatus (*DmCloseFn)(DmContext openContext);
typedef DmStatus (*DmReadFn)(DmContext openContext, void* buffer, uint32_t length, uint32_t* count);
typedef DmStatus (*DmWriteFn)(DmContext openContext, const void* buffer, uint32_t length, uint32_t* count);
// Lengths in bytes; count, when not null, receives the bytes written to out.
typedef DmStatus (*DmIoctlFn)(DmContext openContext, uint32_t code, const void* in, uint32_t inLength, void* out,
                              uint32_t outLength, uint32_t* count);

// Any entry may be null; the operation that needs it then answers 26002.
typedef struct DmDriverFunctions {
  DmInitFn init;
  DmDeinitFn deinit;
  DmShutdownFn shutdown;
  DmOpenFn open;
  DmCloseFn close;
  DmReadFn read;
  DmWriteFn write;
  DmIoctlFn ioctl;
} DmDriverFunctions;

// Creates the pools, the string partition, the lock and the observer list;
// 26001 when one cannot be made (the rest is released). Again: 0, no change.
DmStatus DmInit(void);

// The table is copied; it need not outlive the call. `handle` may be null.
DmStatus DmInstallDDriver(const char* driverName, uint32_t driverType, const DmDriverFunctions* functions,
                          DmHandle* handle);
DmStatus DmDeleteDDriver(DmHandle driver);

// Calls the driver's init with `parameters`; only when it answers 0 is the
// instance created and the observers told. `instance` may be null.
DmStatus DmDeviceInitByDriver(const char* deviceName, const char* driverName, const char* parameters,
                              DmHandle* instance);
// As DmDeviceInitByDriver with "DeviceParam" (and, for a null driver name,
// "DDriverName") of the device's key under "DEVICES".
DmStatus DmDeviceInit(const char* deviceName, const char* driverName, DmHandle* instance);
DmStatus DmDeviceDeInit(DmHandle instance);
DmStatus DmDeviceShutdown(DmHandle instance, uint32_t argument);
// Starts the device when it has no "Status" yet and its StartMode is 2 or 3;
// otherwise 0 and nothing happens.
DmStatus DmDeviceInitFromRegistry(const char* deviceName, DmHandle* instance);
// Closes the instance's open handles, deletes its "Status", de-initialises
// it; 1 only when all of that succeeded, 0 for an unknown instance.
uint8_t DmDeviceRemove(DmHandle instance);
// The stored "Status" of the device, or 26011 when there is none.
uint32_t DmGetDeviceStatus(const char* deviceName);

// `openHandle` may be null.
DmStatus DmDeviceOpen(const char* deviceName, const void* openArgument, DmHandle* openHandle);
// The handle is freed whatever the driver's close answers.
DmStatus DmDeviceClose(DmHandle openHandle);
DmStatus DmDeviceRead(DmHandle openHandle, void* buffer, uint32_t length, uint32_t* count);
DmStatus DmDeviceWrite(DmHandle openHandle, const void* buffer, uint32_t length, uint32_t* count);
DmStatus DmDeviceIoControl(DmHandle openHandle, uint32_t code, const void* in, uint32_t inLength, void* out,
                           uint32_t outLength, uint32_t* count);

// Start-up passes over "DEVICES" and shutdown passes over the instances.
void DmCpuInstanceDevice(void);
void DmAutoInstanceDevices(void);
void DmEthInstanceDevices(void);
void DmShutdownIoDevices(void);
void DmShutdownOtherDevices(void);
void DmShutdownEthDevices(void);

// Called as callback(device name, user value) after every successful
// device initialisation, under the observer list's lock, in the initialising
// task. Null when memory is short.
typedef void (*DmObserverFn)(const char* deviceName, uintptr_t userValue);
typedef struct DmObserver DmObserver;
DmObserver* DmDeviceAddObserver(DmObserverFn callback, uintptr_t userValue);
void DmDeviceRemoveObserver(DmObserver* observer);

#ifdef __cplusplus
}
#endif
