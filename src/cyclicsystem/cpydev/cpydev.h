#pragma once
// Cyclic copy device "DdxxTcc" (driver type 12): moves process data
// between the I/O images and the PVs of one task class at the edges of
// its cycle. The device belongs to the device drivers but sits on the task
// classes (it looks its class up and starts it), so it lives with them.
//
// One device per class, named after it with "-CPYDEV" appended. The class
// opens it without parameter text (the master) and fetches four per-cycle
// functions with CPYDEV_IOCTL_GET_FUNCTION; link nodes and cross links
// open data points with a parameter text, connect them with a
// CpydevConnectRecord, and activate and deactivate them.
//
// Locking: each instance has one critical section around list changes and
// each whole copy pass; "DdxxTccMutex" (all devices) is held only around
// the consistent block copies. Latest-value rings are written by one
// producer and read without a lock.
#include <stddef.h>
#include <stdint.h>

#include "dd_io/dm.h"

#define CPYDEV_DRIVER_NAME "DdxxTcc"
#define CPYDEV_SUFFIX "-CPYDEV"
#define CPYDEV_MUTEX_NAME "DdxxTccMutex"

enum {
  CPYDEV_IOCTL_STATISTICS = 1,
  CPYDEV_IOCTL_CONNECT_COPY = 6145,
  CPYDEV_IOCTL_ACTIVATE = 6146,
  CPYDEV_IOCTL_DEACTIVATE = 6147,
  CPYDEV_IOCTL_GET_FUNCTION = 6148,
  CPYDEV_IOCTL_CONNECT = 6151,
  CPYDEV_IOCTL_ADD_AFTER_INPUT = 6152,
  CPYDEV_IOCTL_ADD_AFTER_OUTPUT = 6153,
  CPYDEV_IOCTL_REMOVE_AFTER_INPUT = 6154,
  CPYDEV_IOCTL_REMOVE_AFTER_OUTPUT = 6155,
  CPYDEV_IOCTL_ADD_BEFORE_INPUT = 6156,
  CPYDEV_IOCTL_REMOVE_BEFORE_INPUT = 6157,
};

// Selectors of CPYDEV_IOCTL_GET_FUNCTION.
enum {
  CPYDEV_FN_SNAPSHOT = 1,
  CPYDEV_FN_INPUT = 2,
  CPYDEV_FN_OUTPUT = 3,
  CPYDEV_FN_HAS_WORK = 4,
};

enum {
  CPYDEV_NO_RING = 1,            // "c" access type without "PD": nothing made
  CPYDEV_E_INIT = 26051,
  CPYDEV_E_DEINIT = 26052,
  CPYDEV_E_OPEN = 26054,         // "CD" given, or the class could not start
  CPYDEV_E_CLOSE = 26055,        // unknown context
  CPYDEV_E_CODE = 26060,
  CPYDEV_E_SELECTOR = 26061,     // unknown selector; no memory for a ring
  CPYDEV_E_CONTEXT = 26601,      // wrong context, no record memory, bad record
  CPYDEV_E_BUFFERED = 26602,     // 6148 on a data point; buffered with a target or address
  CPYDEV_E_VL = 26604,
  CPYDEV_E_VN = 26605,
  CPYDEV_E_PA = 26606,
  CPYDEV_E_MISMATCH = 26607,     // connect record does not fit the point
  CPYDEV_E_NOT_CONNECTED = 26608,
  CPYDEV_E_ACTIVE = 26609,       // connect/activate while active, deactivate while not
};

// Connect flags.
#define CPYDEV_FLAG_INVERT 0x1u
#define CPYDEV_FLAG_BUFFERED 0x2u
#define CPYDEV_FLAG_CONSISTENT 0x4u

// I/O type of a single bit.
#define CPYDEV_IO_BIT 17u

// Connect record (28 bytes, host byte order):
//   offset meaning
//   0      input: image channel index; buffered: the latest-value ring
//   4      input: byte offset in the channel; output: destination address;
//          cross-class target: the target PV address in the other class
//   8      I/O type (IEC type number; 17 a single bit)
//   12     bit number (bit data points)
//   16     element count (must equal "VN")
//   20     flags (CPYDEV_FLAG_*)
//   24     address of a task class name (8 characters used) for a
//          cross-class target, or 0
typedef struct CpydevConnectRecord {
  uint32_t source;
  uint32_t offset;
  uint32_t ioType;
  uint32_t bit;
  uint32_t count;
  uint32_t flags;
  uint32_t targetName;
} CpydevConnectRecord;

// A per-cycle function and its argument (the out buffer of 6148), and the
// (function, argument) pair of the function lists' add controls.
typedef struct CpydevFunction {
  uintptr_t function;
  uintptr_t argument;
} CpydevFunction;

#ifdef __cplusplus
static_assert(sizeof(CpydevConnectRecord) == 28, "connect record size");
static_assert(offsetof(CpydevConnectRecord, targetName) == 24, "connect record layout");
static_assert(sizeof(void*) != 4 || sizeof(CpydevFunction) == 8, "function pair size");
extern "C" {
#endif

// What the per-cycle functions are: each takes the instance context.
typedef int32_t (*CpydevCycleFn)(void* instance);
// Before-input and after-input functions get the image consumer as well.
typedef void (*CpydevInputHook)(uintptr_t argument, uintptr_t* consumer);
typedef void (*CpydevOutputHook)(uintptr_t argument);

// The I/O image consumers live in the PV layer above the task classes;
// the layer that owns them installs these before the devices start.
typedef struct CpydevConsumerOps {
  uintptr_t* (*alloc)(const char* name);
  int32_t (*act)(uintptr_t* consumer);
  void (*release)(uintptr_t* consumer);
} CpydevConsumerOps;
// The table is copied; null removes it (device init then answers 26051).
void DdxxTccSetConsumerOps(const CpydevConsumerOps* ops);

const DmDriverFunctions* DdxxTccDriverFunctions(void);
// For phases -5 and 0x8000: makes "DdxxTccMutex" once and installs the
// driver; other phases answer 0.
DmStatus DdxxTccModuleInstall(int32_t phase);

#ifdef __cplusplus
}
#endif
